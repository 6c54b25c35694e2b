#include "app/Haupt.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

TEST(MainWindow, CarriesTheProgramTitle)
{
    int argc = 1;
    char name[] = "MainWindowTest";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tastavox V1.22"));
    EXPECT_TRUE(form.isVisible());
}

} // namespace
