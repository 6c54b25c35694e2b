// QtDBus and the timers need an application object; gtest_main has none.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int Argc = 1;
        static char Name[] = "screenreader-test";
        static char *Argv[] = {Name, nullptr};
        FApp = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QCoreApplication> FApp;
};

[[maybe_unused]] ::testing::Environment *const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
