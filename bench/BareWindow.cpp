// The yardstick for the end-to-end benchmark (BenchEndToEnd.py): the least a
// Qt program can show, a main window holding one text field. Its start to a
// visible window is what a start of the trainer is compared with, and typing
// into its field is where the screen reader's own key echo is measured.

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Leeres Fenster"));
    auto *field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Eingabe"));
    window.setCentralWidget(field);
    window.resize(400, 100);
    window.show();
    field->setFocus();
    return app.exec();
}
