// The messages a second start relays to the main window, as Qt events.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QString>

// Event types of the main window's private messages from the relay.
constexpr int WM_RELAY_CLOSE = 0x464;
constexpr int WM_RELAY_SETFOCUS = 0x4C8;

// WM_RELAY_SETFOCUS as the relay sends it: with the activation token the
// second start was given by its launcher, empty when it had none. The token
// is handed to the compositor unread and used for nothing else.
class TRelaySetFocusEvent final : public QEvent {
public:
    explicit TRelaySetFocusEvent(QByteArray activationToken)
        : QEvent(static_cast<QEvent::Type>(WM_RELAY_SETFOCUS)), FActivationToken(std::move(activationToken))
    {
    }

    const QByteArray &ActivationToken() const { return FActivationToken; }

private:
    QByteArray FActivationToken;
};

// A parameter text for the running instance. The trainer neither produces
// nor understands one: the main window leaves the event unhandled. It is
// data only, never a command line, path or address to act on.
class TRelayParametersEvent final : public QEvent {
public:
    explicit TRelayParametersEvent(QString text) : QEvent(EventType()), FText(std::move(text)) {}

    const QString &Text() const { return FText; }

    static QEvent::Type EventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    QString FText;
};
