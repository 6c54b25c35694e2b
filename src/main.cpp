#include "app/Haupt.h"
#include "app/ProgramTitle.h"
#include "app/SingleInstance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const TSingleInstance instance(QString::fromUtf8(kProgramTitle));
    if (instance.AlreadyRunning())
        return 0;
    TForm1 form;
    form.show();
    return app.exec();
}
