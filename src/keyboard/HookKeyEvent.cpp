#include "keyboard/HookKeyEvent.h"

#include <atomic>
#include <new>

namespace {

struct alignas(alignof(std::max_align_t)) Slot {
    unsigned char bytes[sizeof(THookKeyEvent)];
};

// Slots are taken on the hook thread and given back on the main thread, in
// nearly the same order, so a cursor that walks round the ring finds a free
// slot at its first try in practice. No lock: a slot is claimed by one
// compare-exchange on its flag.
Slot pool[THookKeyEvent::PoolSize];
std::atomic<bool> inUse[THookKeyEvent::PoolSize];
std::atomic<unsigned> cursor{0};
std::atomic<int> freeSlots{THookKeyEvent::PoolSize};

} // namespace

THookKeyEvent::~THookKeyEvent()
{
    if (FGone)
        FGone->fetch_add(1, std::memory_order_release);
}

THookKeyEvent *THookKeyEvent::clone() const
{
    // A copy is not one of the posted keys: it counts nothing out.
    return new THookKeyEvent(WParam, LParam);
}

void *THookKeyEvent::operator new(std::size_t size) noexcept
{
    if (size != sizeof(THookKeyEvent))
        return nullptr;
    const unsigned start = cursor.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < static_cast<unsigned>(PoolSize); ++i) {
        const unsigned index = (start + i) % PoolSize;
        bool expected = false;
        if (!inUse[index].load(std::memory_order_relaxed) &&
            inUse[index].compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            cursor.store(index + 1, std::memory_order_relaxed);
            freeSlots.fetch_sub(1, std::memory_order_relaxed);
            return pool[index].bytes;
        }
    }
    return nullptr;
}

void THookKeyEvent::operator delete(void *pointer) noexcept
{
    if (!pointer)
        return;
    const auto index = static_cast<std::size_t>(static_cast<Slot *>(pointer) - pool);
    freeSlots.fetch_add(1, std::memory_order_relaxed);
    inUse[index].store(false, std::memory_order_release);
}

int THookKeyEvent::FreeSlots()
{
    return freeSlots.load(std::memory_order_relaxed);
}
