#include "app/Haupt.h"
#include "app/MainThreadStallHook.h"
#include "app/ProgramTitle.h"
#include "app/SingleInstance.h"
#include "keyboard/KeyHookError.h"
#include "relay/RegistrySettings.h"
#include "relay/WatchRegistrySettings.h"
#include "relay/WindowSearch.h"
#include "ui/TopLevelWindows.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

namespace {

// The relay key's name, under which a second start leaves its command.
constexpr char kApplicationName[] = "Tastavox";

// Tokens of real compositors are a few dozen characters; anything that is
// not one is not passed on.
constexpr qsizetype kActivationTokenLimit = 512;

// The xdg-activation token with which the launcher that started us lets a
// window come to the front on Wayland (GLib sets both names). Read before Qt
// starts, which may use it for the first window it shows; a second start
// shows none and hands it to the running instance.
QString LauncherActivationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qgetenv("DESKTOP_STARTUP_ID");
    if (token.size() > kActivationTokenLimit)
        return {};
    for (const char c : std::as_const(token))
        if (c <= ' ' || c > '~')
            return {};
    return QString::fromLatin1(token);
}

// A second start: the running instance is told to come to the front, through
// the relay key, not by talking to its window. Nothing is shown here. While
// the first has no window yet, there is nobody to tell. Where the desktop
// shows no client another's windows (Wayland), the lock alone says that
// the first runs; a command it is not ready for yet is deleted unread when
// its watcher starts.
void RelayToRunningInstance(const QString &activationToken)
{
    const std::unique_ptr<TTopLevelWindowList> windows = CreateTopLevelWindowList();
    if (windows && FindWindowByTitleEnd(QString::fromUtf8(kProgramTitle), *windows) == 0)
        return;
    WriteRegistryCommand(QString::fromLatin1(kApplicationName),
                         TRegistrySettings{{}, QStringLiteral("1"), {}, activationToken});
}

} // namespace

int main(int argc, char *argv[])
{
    const QString activationToken = LauncherActivationToken();
    QApplication app(argc, argv);
    const MainThreadStallHook stallHook;
    // Everything the user hears is German, whatever the desktop's locale:
    // Qt's own texts too (menu shortcuts read "Strg+E", buttons "Abbrechen").
    QTranslator qtGerman;
    if (qtGerman.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtGerman);
    const TSingleInstance instance(QString::fromUtf8(kProgramTitle));
    if (instance.AlreadyRunning()) {
        RelayToRunningInstance(activationToken);
        return 0;
    }

    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
    } catch (const TKeyHookError &e) {
        // Without the keyboard hook the trainer cannot work; say why and end.
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle), e.Message(), QMessageBox::Ok);
        box.setAccessibleDescription(e.Message());
        box.exec();
        return 1;
    }
    auto watcher = std::make_unique<TWatchRegistrySettings>(form.get(), QString::fromLatin1(kApplicationName));
    form->show();
    const int result = app.exec();
    // Closing the window has ended the hook thread and saved the settings.
    // The watcher goes next, with whatever it still had queued, then the
    // window, and the lock is released last, so that no later start can
    // think itself the only one while this one still answers the relay.
    watcher.reset();
    form.reset();
    return result;
}
