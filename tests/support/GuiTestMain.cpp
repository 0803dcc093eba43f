#include "common/Prompt.h"

#include <QApplication>
#include <QTemporaryDir>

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
    // What the program remembers between runs (window, lists, choosers) and
    // its log files go to folders of this run's own, never the user's.
    const QTemporaryDir folders;
    qputenv("XDG_CONFIG_HOME", (folders.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (folders.path() + QStringLiteral("/state")).toLocal8Bit());
    QApplication app(argc, argv);
    // No modal loop ever runs in a test: boxes and choosers are answered from the script.
    Prompt::SetScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
