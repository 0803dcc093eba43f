// Helpers of the discovery tests: device answers and a captured operation log.
#pragma once

#include "LanProbe.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "devices/LanProbeSdk.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

namespace DiscoveryTest {

struct Answer {
    const char* ip = "192.168.1.2";
    const char* mac = "00:11:22:33:44:55";
    int type = 0;
};

// Copies a text into a fixed field, cut to leave room for the terminating zero.
template <std::size_t N> void Put(char (&field)[N], const char* text)
{
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

inline DeviceSearchInfo MakeInfo(const Answer& answer)
{
    DeviceSearchInfo info;
    std::memset(&info, 0, sizeof info);
    Put(info.ip, answer.ip);
    Put(info.mac, answer.mac);
    Put(info.mask, "255.255.255.0");
    Put(info.gateway, "192.168.1.1");
    Put(info.dns, "8.8.8.8");
    info.deviceType = answer.type;
    info.channelCount = 4;
    info.servicePort = 3000;
    info.clientPort = 6000;
    info.httpPort = 80;
    info.productCode = 0x100;
    info.runtime = 120;
    Put(info.factoryId, "FID-0001");
    Put(info.kernelVersion, "K 2.1");
    Put(info.ocxVersion, "1.0.0.1");
    return info;
}

// Collects the operation log's lines while it lives.
class LogCapture : public LogPane {
public:
    LogCapture()
    {
        OperationLog::Instance().ResetForTest(m_dir.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(this);
    }
    ~LogCapture() override { OperationLog::Instance().ResetForTest(m_dir.path()); }
    int RowCount() const override { return static_cast<int>(lines.size()); }
    void DeleteAllRows() override { lines.clear(); }
    void AddRow(int, const QString&, const QString& line) override { lines << line; }

    // How many lines carry this level word ("SUCC", "FAIL", "MSG"), name and message.
    int Count(const char* level, const QString& name, const QString& message) const
    {
        const QString needle = QStringLiteral("  %1  %2   %3  ").arg(QLatin1String(level), name, message);
        int found = 0;
        for (const QString& line : lines)
            found += line.contains(needle) ? 1 : 0;
        return found;
    }
    QStringList lines;

private:
    QTemporaryDir m_dir;
};

// The test double of the discovery library, loaded as the program's library,
// with its control functions.
class LanProbeDoubleControl {
public:
    LanProbeDoubleControl()
    {
        UnloadLanProbeForTest();
        m_loaded = LoadLanProbe(TestSupport::DoublesFolder("full"));
        reset = Function<void (*)()>("LanProbeDouble_Reset");
        calls = Function<const char* (*)()>("LanProbeDouble_Calls");
        setResult = Function<void (*)(const char*, int)>("LanProbeDouble_SetResult");
        queueResult = Function<void (*)(const char*, int)>("LanProbeDouble_QueueResult");
        deliver = Function<void (*)(int, const void*)>("LanProbeDouble_Deliver");
        setInterfaces = Function<void (*)(const char*)>("LanProbeDouble_SetInterfaces");
        lastConfigBlock = Function<int (*)(DeviceNetConfigBlock*)>("LanProbeDouble_LastConfigBlock");
        if (reset)
            reset();
    }
    ~LanProbeDoubleControl() { UnloadLanProbeForTest(); }
    bool Ready() const
    {
        return m_loaded && reset && calls && setResult && queueResult && deliver && setInterfaces && lastConfigBlock;
    }
    // The calls since the last reset, one per line.
    QStringList Calls() const { return QString::fromUtf8(calls()).split(u'\n', Qt::SkipEmptyParts); }
    // The calls of one export only.
    QStringList CallsOf(const QString& name) const
    {
        return Calls().filter(QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\(")));
    }
    static QString Path() { return TestSupport::DoublesFolder("full") + QStringLiteral("/libLanProbe.so"); }

    void (*reset)() = nullptr;
    const char* (*calls)() = nullptr;
    void (*setResult)(const char*, int) = nullptr;
    void (*queueResult)(const char*, int) = nullptr;
    void (*deliver)(int, const void*) = nullptr;
    void (*setInterfaces)(const char*) = nullptr;
    int (*lastConfigBlock)(DeviceNetConfigBlock*) = nullptr;

private:
    template <class Fn> Fn Function(const char* name) { return TestSupport::DoubleFunction<Fn>(Path(), name); }
    bool m_loaded = false;
};

} // namespace DiscoveryTest
