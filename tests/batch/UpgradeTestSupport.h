// Helpers of the batch upgrade tests: the device client library's test
// double with its control functions, upgrade files, and waiting while the
// event loop runs.
#pragma once

#include "discovery/DiscoveryTestSupport.h"

#include "devices/DevLinkSdk.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace UpgradeTest {

class DevLinkDoubleControl {
public:
    DevLinkDoubleControl()
    {
        UnloadDevLinkSDKForTest();
        m_loaded = LoadDevLinkSDK(TestSupport::DoublesFolder("full")) == 0;
        reset = Function<void (*)()>("DevLinkDouble_Reset");
        calls = Function<const char* (*)()>("DevLinkDouble_Calls");
        setResult = Function<void (*)(const char*, int)>("DevLinkDouble_SetResult");
        queueResult = Function<void (*)(const char*, int)>("DevLinkDouble_QueueResult");
        fireMessage = Function<void (*)(int, unsigned, int)>("DevLinkDouble_FireMessage");
        fireUpgradeDone = Function<int (*)(int, int)>("DevLinkDouble_FireUpgradeDone");
        setOutData = Function<void (*)(const char*, const void*, int)>("DevLinkDouble_SetOutData");
        if (reset)
            reset();
    }
    ~DevLinkDoubleControl() { UnloadDevLinkSDKForTest(); }
    bool Ready() const
    {
        return m_loaded && reset && calls && setResult && queueResult && fireMessage && fireUpgradeDone && setOutData;
    }
    QStringList Calls() const { return QString::fromUtf8(calls()).split(u'\n', Qt::SkipEmptyParts); }
    QStringList CallsOf(const QString& name) const
    {
        return Calls().filter(QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\(")));
    }
    static QString Path() { return TestSupport::DoublesFolder("full") + QStringLiteral("/libDevLinkSDK.so"); }

    void (*reset)() = nullptr;
    const char* (*calls)() = nullptr;
    void (*setResult)(const char*, int) = nullptr;
    void (*queueResult)(const char*, int) = nullptr;
    void (*fireMessage)(int, unsigned, int) = nullptr;
    int (*fireUpgradeDone)(int, int) = nullptr;
    void (*setOutData)(const char*, const void*, int) = nullptr;

private:
    template <class Fn> Fn Function(const char* name) { return TestSupport::DoubleFunction<Fn>(Path(), name); }
    bool m_loaded = false;
};

// An upgrade file: 128 header bytes (only the flags word matters here) and
// a little payload; bit 0 of the word at byte 20 says "no restart".
inline QString WriteUpgradeFile(const QString& path, bool noRestart)
{
    QByteArray bytes(160, '\0');
    bytes.replace(0, 4, "QMFW");
    bytes[20] = noRestart ? 1 : 0;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace UpgradeTest
