#include "keyboard/ExitGestureDetector.h"

#include "data/VirtualKeys.h"

namespace {

using namespace VirtualKey;

// The catalogue names it "_ESC_"; the codes say which key it is.
constexpr std::uint32_t EscapeKey = 0x1B;

bool IsCtrl(std::uint32_t vk)
{
    return vk == Control || vk == LControl || vk == RControl;
}

bool IsAlt(std::uint32_t vk)
{
    return vk == Menu || vk == LMenu || vk == RMenu;
}

} // namespace

void TExitGestureDetector::Reset()
{
    FHeld.reset();
    FCtrlDown = false;
    FAltDown = false;
    FEscapeAlone = false;
    FStopPending = false;
}

void TExitGestureDetector::NoteEscapeHold(Clock::time_point time)
{
    // The main thread's timer fires at the end of the hold even when the
    // next event is another key's press; that press does not undo it.
    if (FEscapeAlone && time - FEscapeSince >= EscapeHold + EscapeHoldMargin)
        FStopPending = true;
}

TExitGesture TExitGestureDetector::Key(const TKeyStruct &record, TExitKeys armed, Clock::time_point time)
{
    const std::uint32_t vk = record.vkCode & 0xFFu;
    const bool released = (record.flags & LLKHF_UP) != 0;

    if (IsCtrl(vk))
        FCtrlDown = !released;
    else if (IsAlt(vk))
        FAltDown = !released;

    if (!released) {
        const bool altHeld = FAltDown || (record.flags & LLKHF_ALTDOWN) != 0;
        if (armed == TExitKeys::CtrlSpaceAltF4) {
            if (vk == Space && FCtrlDown)
                return TExitGesture::Stop;
            if (vk == F4 && altHeld)
                return TExitGesture::Close;
        }
        if (FHeld.test(vk))
            return TExitGesture::None; // a held key repeating
        NoteEscapeHold(time);
        // Escape begins a hold only as the first key of a combination.
        FEscapeAlone = vk == EscapeKey && FHeld.none();
        if (FEscapeAlone)
            FEscapeSince = time;
        FHeld.set(vk);
        return TExitGesture::None;
    }

    NoteEscapeHold(time);
    FHeld.reset(vk);
    if (vk == EscapeKey)
        FEscapeAlone = false;
    if (!FStopPending || FHeld.any())
        return TExitGesture::None;
    FStopPending = false;
    return armed == TExitKeys::EscapeHeld ? TExitGesture::Stop : TExitGesture::None;
}
