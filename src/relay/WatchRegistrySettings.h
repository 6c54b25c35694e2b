// The running instance's end of the single-instance relay: a thread that
// polls the relay key and hands each command to the main thread.
#pragma once

#include "relay/RegistrySettings.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Started at once by the constructor, which must run on the main thread.
// Every 100 ms it takes the waiting command set; of it, one command goes to
// the window, by priority parameters, bring to front, close, and the rest is
// dropped. The command is carried out on the main thread, queued there as
// a call that the watcher's destruction cancels. A command left from an
// earlier run is deleted unread when the watcher starts.
class TWatchRegistrySettings {
public:
    TWatchRegistrySettings(QWidget *AAppHandle, QString AAppName);
    // Drops the commands queued and not yet carried out and ends the thread;
    // waits at most one step of 25 ms plus one look at the store.
    ~TWatchRegistrySettings();
    TWatchRegistrySettings(const TWatchRegistrySettings &) = delete;
    TWatchRegistrySettings &operator=(const TWatchRegistrySettings &) = delete;

    // What the main thread does with a command: sends the window the
    // message of the first non-empty field; nothing when the window is gone.
    static void ExecuteRegistryCommand(QWidget *window, const TRegistrySettings &command);

private:
    void Execute();
    // 100 ms in four steps of 25 ms; false as soon as the thread is told to stop.
    bool Sleep100();
    // One of the three commands; the activation token goes with setFocus.
    void QueueRegistryCommand(const QString &parameters, const QString &setFocus, const QString &close,
                              const QString &activationToken = QString());

    QPointer<QWidget> FAppHandle;
    const QString FAppName;
    // Lives on the main thread; the queued commands are its events, so that
    // deleting it cancels them.
    std::unique_ptr<QObject> FReceiver;
    std::mutex FStopMutex;
    std::condition_variable FStopSignal;
    bool FTerminated = false;
    std::thread FThread;
};
