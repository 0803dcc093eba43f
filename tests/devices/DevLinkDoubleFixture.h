// Runs DeviceAccess against the recording test double of the device client
// library: calls and settle pauses in one trace, log entries captured.
#pragma once

#include "common/LanguageManager.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "doubles/DoubleControl.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Log lines without their time stamp: "FAIL  name   message  0x00000005".
class CapturingPane : public LogPane {
public:
    int RowCount() const override { return static_cast<int>(entries.size()); }
    void DeleteAllRows() override { entries.clear(); }
    // Drops the first 19 characters, the time stamp and its blanks, so tests compare only the
    // fields that follow.
    void AddRow(int, const QString&, const QString& line) override { entries << line.mid(kTimeStampWidth); }
    QStringList entries;

private:
    static constexpr int kTimeStampWidth = 19; // "yy-MM-dd HH:mm:ss" and two blanks
};

class DevLinkDoubleTest : public ::testing::Test {
protected:
    static constexpr int kLogonId = 7;

    // The double is loaded from the "full" doubles folder, and Control looks up its control
    // exports in that same file.
    static QString LibraryPath() { return TestSupport::DoublesFolder("full") + QStringLiteral("/libDevLinkSDK.so"); }
    template <class Fn> static Fn Control(const char* name)
    {
        Fn function = TestSupport::DoubleFunction<Fn>(LibraryPath(), name);
        // A missing export is reported with its name, so the failing lookup is easy to identify.
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
    static void LoadDouble()
    {
        // Unloads any library first so the double is loaded fresh; a result of 0 means it loaded.
        UnloadDevLinkSDKForTest();
        ASSERT_EQ(LoadDevLinkSDK(TestSupport::DoublesFolder("full")), 0);
    }

    void SetUp() override
    {
        // The library stays loaded from one test to the next; a test that unloaded it gets it back
        // here.
        if (!DevLink().library.IsOpen())
            LoadDouble();
        // Runs before every test, and tests compare their call lists exactly, so calls from
        // earlier tests must not remain.
        Control<void (*)()>("DevLinkDouble_Reset")();
        ApplyLanguageChoice(kLanguageEnglish);
        DeviceAccess::Instance().ResetForTest();
        OperationLog::Instance().ResetForTest(m_logFolder.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(&pane);
        // Pauses are recorded instead of slept, each with the number of calls made so far, so
        // Trace can place it among the calls.
        DeviceAccess::SetPauseFunctionForTest([this](int milliseconds) {
            m_pauses.push_back({CallLines().size(), QStringLiteral("Pause(%1)").arg(milliseconds)});
        });
        // Scripts the address that the double returns from GetLanParam.
        SetDeviceAddress("127.0.0.9");
    }
    void TearDown() override
    {
        DeviceAccess::SetPauseFunctionForTest({});
        OperationLog::Instance().ResetForTest(m_logFolder.path());
    }

    // ---- Scripting the double ----
    static void SetResult(const char* name, int result)
    {
        Control<void (*)(const char*, int)>("DevLinkDouble_SetResult")(name, result);
    }
    static void QueueResult(const char* name, int result)
    {
        Control<void (*)(const char*, int)>("DevLinkDouble_QueueResult")(name, result);
    }
    static void SetOutData(const char* key, const void* bytes, int length)
    {
        Control<void (*)(const char*, const void*, int)>("DevLinkDouble_SetOutData")(key, bytes, length);
    }
    template <class Record> static void SetOutRecord(const char* key, const Record& record)
    {
        // Hands over the record's raw bytes, sizeof record of them, as the output of that export.
        SetOutData(key, &record, static_cast<int>(sizeof record));
    }
    static void SetDeviceAddress(const char* ip)
    {
        DevLinkLanParam lan{};
        // The record starts zeroed and the copy leaves its final byte untouched, so the address
        // always stays terminated.
        lan.size = sizeof lan;
        std::strncpy(lan.ip, ip, sizeof lan.ip - 1);
        SetOutRecord("GetLanParam", lan);
    }

    // ---- Reading what happened ----
    static QStringList CallLines()
    {
        // The double reports its calls as one newline-separated text; empty pieces are dropped.
        return QString::fromUtf8(Control<const char* (*)()>("DevLinkDouble_Calls")()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The calls with the pauses between them, in the order they happened.
    QStringList Trace() const
    {
        const QStringList calls = CallLines();
        QStringList trace;
        std::size_t next = 0;
        // The loop runs up to calls.size() inclusive so that pauses recorded after the last call
        // still appear. For example, calls A and B with pauses after 0 and 2 calls give Pause, A,
        // B, Pause.
        for (qsizetype i = 0; i <= calls.size(); ++i) {
            for (; next < m_pauses.size() && m_pauses[next].afterCalls == i; ++next)
                trace << m_pauses[next].text;
            if (i < calls.size())
                trace << calls[i];
        }
        return trace;
    }
    // The bytes of the record passed in the index-th call of an export.
    static QByteArray Data(const char* name, int index = 0)
    {
        int length = 0;
        const void* bytes =
            Control<const void* (*)(const char*, int, int*)>("DevLinkDouble_Data")(name, index, &length);
        // A null pointer means no such call was recorded, and gives an empty array.
        return bytes ? QByteArray(static_cast<const char*>(bytes), length) : QByteArray();
    }

    CapturingPane pane;

private:
    struct Pause {
        qsizetype afterCalls;
        QString text;
    };
    QTemporaryDir m_logFolder;
    std::vector<Pause> m_pauses;
};

// Little-endian bytes of 32-bit and 16-bit integers, for records written out
// by offset.
class RecordBytes {
public:
    explicit RecordBytes(int size) : m_bytes(size, '\0') {}
    RecordBytes& Int(int offset, std::int32_t value)
    {
        // Byte i holds bits 8i to 8i+7, lowest first, so 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
        return *this;
    }
    RecordBytes& U16(int offset, std::uint16_t value)
    {
        m_bytes[offset] = static_cast<char>(value & 0xFF);
        m_bytes[offset + 1] = static_cast<char>(value >> 8);
        return *this;
    }
    RecordBytes& Text(int offset, const char* text)
    {
        // Copies the text without its terminator; the zero bytes from the constructor end it
        // wherever room remains.
        std::memcpy(m_bytes.data() + offset, text, std::strlen(text));
        return *this;
    }
    QByteArray Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
