// The messages a second start relays to the main window, as Qt events.
#pragma once

#include <QEvent>
#include <QString>

// Event types of the main window's private messages from the relay; they
// carry nothing.
constexpr int WM_RELAY_CLOSE = 0x464;
constexpr int WM_RELAY_SETFOCUS = 0x4C8;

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
