#include "app/Haupt.h"
#include "app/MainThreadStallHook.h"
#include "app/ProgramTitle.h"
#include "app/SingleInstance.h"
#include "keyboard/KeyHookError.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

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
    if (instance.AlreadyRunning())
        return 0;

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
    form->show();
    return app.exec();
}
