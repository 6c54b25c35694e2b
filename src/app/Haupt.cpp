#include "app/Haupt.h"

#include "app/ProgramTitle.h"

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kProgramTitle));
    resize(1200, 900);
}
