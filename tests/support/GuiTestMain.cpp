#include "common/Prompt.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Whatever the caller's environment: a test never sends beyond loopback.
    setenv("QUELLMARK_CONFINE", "lo", 1);
    // Nor does it read or fill the desktop's secret store: tests that need
    // one start their own bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No modal loop ever runs in a test: boxes and choosers are answered from the script.
    Prompt::SetScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
