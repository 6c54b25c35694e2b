// The WM_HOOK_KEY message: here a Qt event posted from the hook thread.
#pragma once

#include <QEvent>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The key-event message of the hook thread, posted to the main window as a
// Qt event whose type is the message number.
constexpr int WM_HOOK_KEY = 0x800C;
constexpr QEvent::Type HookKeyEventType = static_cast<QEvent::Type>(WM_HOOK_KEY);

// wParam: bits 0-7 virtual-key code, bits 8-31 capture generation.
constexpr std::uint32_t PackHookWParam(std::uint32_t vkCode, std::uint32_t generation)
{
    return (vkCode & 0xFFu) | ((generation & 0xFFFFFFu) << 8);
}

// lParam: bits 0-15 scan code, bits 16-31 the hook's flags word.
constexpr std::uint32_t PackHookLParam(std::uint32_t scanCode, std::uint32_t flags)
{
    return (scanCode & 0xFFFFu) | ((flags & 0xFFFFu) << 16);
}

// One WM_HOOK_KEY message. Its storage comes from a fixed pool, so posting
// one allocates nothing; Qt's delete of a delivered or purged event returns
// the slot. When the pool is exhausted new yields nullptr: the post fails
// and the key is dropped, as a failed PostMessage would drop it.
//
// An event may count itself out when it is gone, delivered or purged: the
// hook thread learns from that count how long its keys wait.
class THookKeyEvent final : public QEvent {
public:
    static constexpr int PoolSize = 4096;
    using TCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

    THookKeyEvent(std::uint32_t wParam, std::uint32_t lParam) : QEvent(HookKeyEventType), WParam(wParam), LParam(lParam)
    {
    }
    // Copying the counter only takes a reference: no allocation.
    THookKeyEvent(std::uint32_t wParam, std::uint32_t lParam, const TCounter &gone)
        : QEvent(HookKeyEventType), WParam(wParam), LParam(lParam), FGone(gone)
    {
    }
    ~THookKeyEvent() override;

    THookKeyEvent *clone() const override;

    static void *operator new(std::size_t size) noexcept;
    static void operator delete(void *pointer) noexcept;

    // Slots now free; for tests of the pool.
    static int FreeSlots();

    std::uint32_t WParam;
    std::uint32_t LParam;

private:
    TCounter FGone; // counts this event out when it is destroyed; may be empty
};
