#pragma once

#include "platform/orca/ScreenReaderRemote.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QString>

// Orca's D-Bus remote controller (Orca 49 and later) on the session bus.
// Every call is bounded by a short timeout and blocks without running an
// event loop, so a stuck Orca costs at most that long and never re-enters
// the caller.
class OrcaRemote final : public ScreenReaderRemote {
public:
    static constexpr int DefaultTimeoutMs = 200;
    // That the service has no owner is asked of the bus at most this often:
    // the driver looks for a screen reader with every log entry, and with
    // Orca before 49, or none, the answer is always the same. An Orca that
    // takes the service in the meantime is reported by the bus and asked for
    // at once.
    static constexpr int DefaultNoOwnerCacheMs = 30000;

    explicit OrcaRemote(int TimeoutMs = DefaultTimeoutMs, int NoOwnerCacheMs = DefaultNoOwnerCacheMs);
    OrcaRemote(const QDBusConnection &Bus, int TimeoutMs, int NoOwnerCacheMs = DefaultNoOwnerCacheMs);

    // Follows the owner of org.gnome.Orca.Service: a new owner is greeted
    // with GetVersion before it counts, a vanished one is let go. An owner
    // that did not answer is not asked again for a short while, so a hung
    // Orca does not cost a timeout on every call.
    bool Connect() override;
    void Release() override;
    bool IsConnected() const override { return !FOwner.isEmpty(); }
    QString Version() const override { return FVersion; }

    bool PresentMessage(const QString &Message) override;
    bool InterruptSpeech() override;

private:
    QString CurrentOwner();
    QString AskOwner();
    void Forget();
    bool CallBool(const QString &Path, const QString &Interface, const QString &Method, const QVariantList &Args,
                  bool *UnknownTarget = nullptr);

    QDBusConnection FBus;
    QDBusServiceWatcher FOwnerWatch;
    int FTimeoutMs;
    int FNoOwnerCacheMs;
    QElapsedTimer FNoOwnerSince;
    QString FOwner;
    QString FVersion;
    QString FSpeechModulePath;
    QString FUnansweredOwner;
    QElapsedTimer FUnansweredSince;
};
