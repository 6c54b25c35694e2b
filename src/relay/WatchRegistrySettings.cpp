#include "relay/WatchRegistrySettings.h"

#include "relay/RelayMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>

TWatchRegistrySettings::TWatchRegistrySettings(QWidget *AAppHandle, QString AAppName)
    : FAppHandle(AAppHandle), FAppName(std::move(AAppName)), FReceiver(std::make_unique<QObject>())
{
    FThread = std::thread([this] { Execute(); });
}

TWatchRegistrySettings::~TWatchRegistrySettings()
{
    {
        const std::lock_guard<std::mutex> lock(FStopMutex);
        FTerminated = true;
    }
    FStopSignal.notify_all();
    if (FThread.joinable())
        FThread.join();
    // Only now, with no thread left to queue to it: its pending calls die with it.
    FReceiver.reset();
}

bool TWatchRegistrySettings::Sleep100()
{
    std::unique_lock<std::mutex> lock(FStopMutex);
    for (int step = 0; step < 4; ++step)
        if (FStopSignal.wait_for(lock, std::chrono::milliseconds(25), [this] { return FTerminated; }))
            return false;
    return !FTerminated;
}

void TWatchRegistrySettings::Execute()
{
    TRegistrySettings command;
    // Left by a second start that no instance answered: too old to act on.
    TakeRegistryCommand(FAppName, command);
    while (Sleep100()) {
        if (!TakeRegistryCommand(FAppName, command))
            continue;
        if (!command.Parameters.isEmpty())
            QueueRegistryCommand(command.Parameters, QString(), QString());
        else if (!command.SetFocus.isEmpty())
            QueueRegistryCommand(QString(), command.SetFocus, QString(), command.ActivationToken);
        else if (!command.Close.isEmpty())
            QueueRegistryCommand(QString(), QString(), command.Close);
        if (!Sleep100())
            break;
    }
}

void TWatchRegistrySettings::QueueRegistryCommand(const QString &parameters, const QString &setFocus,
                                                  const QString &close, const QString &activationToken)
{
    const TRegistrySettings command{parameters, setFocus, close, activationToken};
    // The call is an event of the receiver; the window is looked at only
    // there, on the main thread, where it lives and dies.
    QMetaObject::invokeMethod(
        FReceiver.get(), [this, command] { ExecuteRegistryCommand(FAppHandle.data(), command); }, Qt::QueuedConnection);
}

void TWatchRegistrySettings::ExecuteRegistryCommand(QWidget *window, const TRegistrySettings &command)
{
    if (!window)
        return;
    // The texts are data: only the parameter text travels on, and only to the
    // window, which does not act on it, and the activation token, which only
    // the compositor reads. The other two are plain signals.
    if (!command.Parameters.isEmpty()) {
        const QString text = command.Parameters.trimmed();
        if (!text.isEmpty()) {
            TRelayParametersEvent event(text);
            QCoreApplication::sendEvent(window, &event);
        }
    } else if (!command.SetFocus.isEmpty()) {
        TRelaySetFocusEvent event(command.ActivationToken.toUtf8());
        QCoreApplication::sendEvent(window, &event);
    } else if (!command.Close.isEmpty()) {
        QEvent event(static_cast<QEvent::Type>(WM_RELAY_CLOSE));
        QCoreApplication::sendEvent(window, &event);
    }
}
