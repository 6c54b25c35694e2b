#pragma once

// Shared pieces of the tests that run against the real X server.

#include "keyboard/HookKeyEvent.h"
#include "keyboard/KeyboardNoticeEvent.h"
#include "keyboard/KeyboardReleasedEvent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QThread>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>
#include <linux/input-event-codes.h>
#include <vector>

// Evdev keycodes as the X server numbers them: Linux KEY_* + 8.
constexpr std::uint8_t Kc(int linuxKey)
{
    return static_cast<std::uint8_t>(linuxKey + 8);
}

// Runs the main thread's events until cond holds or timeoutMs has passed.
inline bool WaitUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Waits until cond holds or timeoutMs has passed without running the main
// thread's events: to the hook thread this thread is a main thread that
// does not answer.
inline bool WaitWithoutEvents(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Runs the main thread's events for a while.
inline void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

struct THookMessage {
    std::uint32_t vk = 0;
    std::uint32_t generation = 0;
    std::uint32_t scan = 0;
    std::uint32_t flags = 0;

    bool operator==(const THookMessage &) const = default;
};

inline THookMessage Unpack(std::uint32_t wParam, std::uint32_t lParam)
{
    return {wParam & 0xFFu, wParam >> 8, lParam & 0xFFFFu, lParam >> 16};
}

// A receiver of WM_HOOK_KEY and WM_KEYBOARD_RELEASED events that keeps what
// it gets.
class THookKeyRecorder : public QObject {
public:
    struct TRelease {
        TKeyboardRelease release;
        std::size_t keysBefore; // WM_HOOK_KEY events received before it

        bool operator==(const TRelease &) const = default;
    };

    std::vector<THookMessage> Messages;
    std::vector<TRelease> Releases;
    QStringList Notices;
    std::uint64_t Total = 0; // every event received, also those cleared from Messages since

    bool event(QEvent *event) override
    {
        if (event->type() == KeyboardReleasedEventType) {
            Releases.push_back({static_cast<const TKeyboardReleasedEvent *>(event)->Release, Messages.size()});
            return true;
        }
        if (event->type() == KeyboardNoticeEventType) {
            Notices << static_cast<const TKeyboardNoticeEvent *>(event)->Text;
            return true;
        }
        if (event->type() != HookKeyEventType)
            return QObject::event(event);
        const auto *key = static_cast<const THookKeyEvent *>(event);
        Messages.push_back(Unpack(key->WParam, key->LParam));
        ++Total;
        return true;
    }

    bool WaitForCount(std::size_t count, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return Messages.size() >= count; }, timeoutMs);
    }
};

// A main window like the trainer's: menu bar, log view, a button and a status bar.
class TTestMainWindow : public QMainWindow {
public:
    TTestMainWindow()
    {
        setWindowTitle(QStringLiteral("Tastavox-Test"));
        Menu = menuBar()->addMenu(QStringLiteral("&Datei"));
        SubMenu = Menu->addMenu(QStringLiteral("&Weiteres"));
        SubMenu->addAction(QStringLiteral("&Nichts"));
        Menu->addAction(QStringLiteral("&Beenden"));
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        LogView = new QPlainTextEdit(central);
        LogView->setReadOnly(true);
        LogView->setPlainText(QStringLiteral("Protokoll"));
        Button = new QPushButton(QStringLiteral("&Stoppen"), central);
        layout->addWidget(LogView);
        layout->addWidget(Button);
        setCentralWidget(central);
        statusBar()->showMessage(QStringLiteral("Bereit"));
        resize(500, 400);
        move(50, 50);
    }

    // Shows the window, gives it the focus and puts the focus into the log view.
    bool ShowActive()
    {
        show();
        raise();
        activateWindow();
        LogView->setFocus();
        return WaitUntil([this] { return QApplication::activeWindow() == this && LogView->hasFocus(); });
    }

    QMenu *Menu = nullptr;
    QMenu *SubMenu = nullptr;
    QPlainTextEdit *LogView = nullptr;
    QPushButton *Button = nullptr;
};
