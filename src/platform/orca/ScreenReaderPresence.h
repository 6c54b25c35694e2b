#pragma once

#include <QDBusConnection>
#include <QString>

// Signs that a screen reader runs in this session, for screen readers that
// have no interface of their own to ask (Orca before 49, Fenrir, Speakup).
class ScreenReaderPresence {
public:
    explicit ScreenReaderPresence(int TimeoutMs = 200);
    ScreenReaderPresence(const QDBusConnection &Bus, int TimeoutMs);

    // The override TASTAVOX_SCREENREADER=on/off, else any sign below.
    bool ScreenReaderRunning();

    // The desktop's screen reader switch, org.a11y.Status.ScreenReaderEnabled
    // on the session bus (GNOME starts and stops Orca by it).
    bool DesktopSwitchOn();
    // An Orca process of this user and session (same session bus, else same
    // display). Orca 43 started by hand or by a desktop's autostart leaves the
    // switch off.
    bool SessionOrcaRunning() const;
    // Console screen readers serve the whole machine: Fenrir's process, or
    // the Speakup kernel module.
    static bool ConsoleScreenReaderRunning();

private:
    QDBusConnection FBus;
    int FTimeoutMs;
};
