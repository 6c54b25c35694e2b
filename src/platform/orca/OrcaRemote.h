#pragma once

#include "platform/orca/ScreenReaderRemote.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>

// Orca's D-Bus remote controller (Orca 49 and later) on the session bus.
// Every call is bounded by a short timeout and blocks without running an
// event loop, so a stuck Orca costs at most that long and never re-enters
// the caller.
class OrcaRemote final : public ScreenReaderRemote {
public:
    static constexpr int DefaultTimeoutMs = 200;

    explicit OrcaRemote(int TimeoutMs = DefaultTimeoutMs);
    OrcaRemote(const QDBusConnection &Bus, int TimeoutMs);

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
    bool CallBool(const QString &Path, const QString &Interface, const QString &Method, const QVariantList &Args,
                  bool *UnknownTarget = nullptr);

    QDBusConnection FBus;
    int FTimeoutMs;
    QString FOwner;
    QString FVersion;
    QString FSpeechModulePath;
    QString FUnansweredOwner;
    QElapsedTimer FUnansweredSince;
};
