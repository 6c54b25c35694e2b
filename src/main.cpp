#include "app/Haupt.h"
#include "app/MainThreadStallHook.h"
#include "app/ProgramTitle.h"
#include "app/SingleInstance.h"
#include "keyboard/KeyHookError.h"
#include "relay/RegistrySettings.h"
#include "relay/WatchRegistrySettings.h"
#include "relay/WindowSearch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

namespace {

// The relay key's name, under which a second start leaves its command.
constexpr char kApplicationName[] = "Tastavox";

// A second start: the running instance is told to come to the front, through
// the relay key, not by talking to its window. Nothing is shown here. While
// the first has no window yet, there is nobody to tell.
void RelayToRunningInstance()
{
    if (FindWindowByTitleEnd(QString::fromUtf8(kProgramTitle)) == 0)
        return;
    WriteRegistryCommand(QString::fromLatin1(kApplicationName), TRegistrySettings{{}, QStringLiteral("1"), {}});
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const MainThreadStallHook stallHook;
    // Everything the user hears is German, whatever the desktop's locale:
    // Qt's own texts too (menu shortcuts read "Strg+E", buttons "Abbrechen").
    QTranslator qtGerman;
    if (qtGerman.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtGerman);
    const TSingleInstance instance(QString::fromUtf8(kProgramTitle));
    if (instance.AlreadyRunning()) {
        RelayToRunningInstance();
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
