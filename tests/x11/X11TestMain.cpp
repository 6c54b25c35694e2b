// Entry point of the tests that need the real X server: they fail at once,
// with a message that says why, when there is no display to run against.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

int main(int argc, char **argv)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "FAIL: DISPLAY is not set. The x11 tests need a real X server with a window manager; run them "
                     "as `scripts/test-services ctest -L x11`.\n");
        return 1;
    }
    xcb_connection_t *probe = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    if (error != 0) {
        std::fprintf(stderr, "FAIL: cannot connect to the X server at DISPLAY=%s (xcb error %d).\n", display, error);
        return 1;
    }
    // Qt's X11 platform, as the program runs; only it has the native window
    // a grab needs and the activation behaviour being tested.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
