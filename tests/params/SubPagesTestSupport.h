// Shared by the sub-page tests: the real device client library against
// simulated devices on loopback, its notifications handed to the pages under
// test as the parameter configuration page hands them on, the operation
// log's lines and the prompt script.
#pragma once

#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "devices/DeviceAccess.h"
#include "devlink/MediaLab.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <mutex>
#include <set>

namespace SubPagesTest {

using namespace MediaLab;

class Entries : public LogPane {
public:
    int RowCount() const override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_lines.size());
    }
    void DeleteAllRows() override
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    void AddRow(int, const QString&, const QString& line) override
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }
    QStringList Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Lines of a level ("SUCC", "FAIL", "MSG") that carry the text.
    int Count(const char* level, const QString& text) const
    {
        int n = 0;
        for (const QString& line : Lines())
            n += line.contains(QLatin1String(level)) && line.contains(text) ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The pages that get the library's notifications, as the configuration page
// forwards them from the library's threads.
class Routing {
public:
    static Routing& Instance()
    {
        static Routing routing;
        return routing;
    }
    void Add(CLS_BasePage* page)
    {
        std::lock_guard lock(m_mutex);
        m_pages.insert(page);
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_pages.clear();
    }
    static void Main(int logonId, unsigned message, int param, void*)
    {
        Recorder::Main(logonId, message, param, &Recorder::Instance());
        std::lock_guard lock(Instance().m_mutex);
        for (CLS_BasePage* page : Instance().m_pages)
            page->OnDeviceNotice(DeviceEvents::Unpack(logonId, message, param));
    }
    static void Param(int logonId, int channel, int type, void* data, void*)
    {
        Recorder::Param(logonId, channel, type, data, &Recorder::Instance());
        std::lock_guard lock(Instance().m_mutex);
        for (CLS_BasePage* page : Instance().m_pages)
            page->OnParamChanged(logonId, channel, type, data);
    }

private:
    std::mutex m_mutex;
    std::set<CLS_BasePage*> m_pages;
};

// Runs the GUI until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QDeadlineTimer until(milliseconds);
    while (!condition()) {
        if (until.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The messages shown so far, as "caption|text".
inline QStringList Messages()
{
    QStringList shown;
    for (const Prompt::Asked& asked : Prompt::History())
        shown << asked.caption + u'|' + asked.text;
    return shown;
}

// Ids of the page's controls that assistive tools would find without a name
// (labels name themselves or their buddies).
inline std::vector<int> UnnamedControls(const QWidget* page)
{
    std::vector<int> unnamed;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (ControlId(w) == 0 || qobject_cast<QLabel*>(w))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.push_back(ControlId(w));
    }
    return unnamed;
}

inline QString Note(unsigned textNumber)
{
    return GetText(40032) + u'|' + GetText(textNumber);
}

template <class T> T* Control(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadLibrary();
        DevLink().SetNotifyFunctionEx(&Routing::Main, nullptr, &Routing::Param, nullptr);
        ApplyLanguageChoice(kLanguageEnglish);
        OperationLog::Instance().ResetForTest(logFolder.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(&entries);
        DeviceAccess::SetPauseFunctionForTest([](int) {}); // the library answers each call itself
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
    }
    void TearDown() override
    {
        Routing::Instance().Clear();
        QApplication::processEvents();
        for (int id : logons)
            DevLink().Logoff(id);
        DeviceAccess::SetPauseFunctionForTest({});
        OperationLog::Instance().SetLogPane(nullptr);
        OperationLog::Instance().ResetForTest(logFolder.path());
        ApplyLanguageChoice(kLanguageEnglish);
    }

    // Logs in as the configuration page does and learns the device's
    // capabilities; the record the page is handed.
    DeviceLogonRecord Login(const std::string& ip, int port)
    {
        DeviceLogonRecord record;
        std::strncpy(record.ip, ip.c_str(), sizeof record.ip - 1);
        record.port = port;
        DeviceAccess& access = DeviceAccess::Instance();
        const int id = access.LogonDevice(record, {QStringLiteral("Admin"), SecretText::FromUtf8(kPassword)});
        EXPECT_GE(id, 0);
        EXPECT_TRUE(Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
        EXPECT_EQ(access.DetectCapabilities(id), 1);
        record.logonId = id;
        logons.push_back(id);
        return record;
    }
    DeviceLogonRecord Login(const LabDevice& device) { return Login(device.ip, device.port); }

    QTemporaryDir logFolder;
    Entries entries;
    std::vector<int> logons;
};

} // namespace SubPagesTest
