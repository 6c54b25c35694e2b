// The keyboard hook's exception, with the German text of the error box.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error of the keyboard hook, with the German text the application's
// error box shows.
class TKeyHookError : public std::exception {
public:
    explicit TKeyHookError(const QString &message) : FMessage(message), FUtf8(message.toUtf8()) {}

    QString Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
