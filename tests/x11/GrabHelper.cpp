// A capturing trainer in miniature, for the test that kills it: shows a
// window, switches capture on, says "grabbing" once it holds the keyboard and
// then waits to be killed.

#include "keyboard/KeyHookError.h"
#include "keyboard/TastavoxHookThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tastavox-Helfer"));
    window.resize(200, 100);
    window.show();
    QObject receiver;
    TTastavoxHookThread hook(&receiver, window.winId());
    try {
        hook.WaitUntilReady();
    } catch (const TKeyHookError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    hook.SetCapture(true);
    QElapsedTimer timer;
    timer.start();
    while (!hook.Grabbed()) {
        if (timer.elapsed() > 5000) {
            std::fprintf(stderr, "the grab was not taken\n");
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    std::printf("grabbing\n");
    std::fflush(stdout);
    return app.exec();
}
