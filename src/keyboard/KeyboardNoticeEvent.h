// The hook thread's word of a limit of the desktop's keyboard the user is to hear of.
#pragma once

#include <QEvent>
#include <QString>

// Posted to the key events' target when the keyboard has something to tell
// the user once (TKeyboardGrab::TakeNotice), in German.
constexpr int WM_KEYBOARD_NOTICE = 0x800E;
constexpr QEvent::Type KeyboardNoticeEventType = static_cast<QEvent::Type>(WM_KEYBOARD_NOTICE);

class TKeyboardNoticeEvent final : public QEvent {
public:
    explicit TKeyboardNoticeEvent(const QString &text) : QEvent(KeyboardNoticeEventType), Text(text) {}

    TKeyboardNoticeEvent *clone() const override { return new TKeyboardNoticeEvent(*this); }

    QString Text;
};
