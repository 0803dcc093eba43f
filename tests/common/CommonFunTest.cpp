#include "common/CommonFun.h"
#include "common/Md5Hex.h"
#include "common/TextFile.h"
#include "common/WaitEvent.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(CommonFun, TextTests)
{
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits("12.5"));
    EXPECT_FALSE(IsAllDigits("-1"));
    EXPECT_TRUE(ContainsAnyOf("a,b", ",;"));
    EXPECT_FALSE(ContainsAnyOf("ab", ",;"));
    EXPECT_TRUE(IsInRange(5, 5, 6));
    EXPECT_FALSE(IsInRange(7, 5, 6));
    EXPECT_EQ(IntToText(-42), QStringLiteral("-42"));
}

TEST(CommonFun, CheckIpMaskGateway)
{
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        int expected;
    };
    const Case cases[] = {
        {"0.0.0.0", "garbage", "0.0.0.0", 0},
        {"192.168.1.2", "255.255.255.0", "192.168.1.1", 0},
        {"192.168.1.2", "255.255.255.0", "192.168.2.1", -1},
        {"192.168.1.2", "255.255.0.0", "192.168.2.1", 0},
        {"192.168.1.2", "255.255.255.0", "0.168.1.1", -1},
        {"0.168.1.2", "255.0.0.0", "0.168.1.1", -1},
        {"192.168.1.2", "255.255.255.255", "192.168.1.2", -1},
        {"192.168.1", "255.255.255.0", "192.168.1.1", -1},
        {"192.168.1.300", "255.255.255.0", "192.168.1.1", -1},
        {"", "", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckIpMaskGateway(c.ip, c.mask, c.gateway), c.expected) << c.ip << " " << c.mask << " " << c.gateway;
}

TEST(CommonFun, FolderOfPath)
{
    EXPECT_EQ(GetFolderOfPath("/usr/bin/quellmark"), QStringLiteral("/usr/bin/"));
    EXPECT_EQ(GetFolderOfPath("quellmark"), QString());
    EXPECT_EQ(GetFolderOfPath("/"), QStringLiteral("/"));
}

TEST(CommonFun, Md5HexKnownDigestsAndRefusals)
{
    char out[33];
    ASSERT_EQ(Md5Hex(out, sizeof out, "abc", 3), 32);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(Md5Hex(out, sizeof out, "The quick brown fox jumps over the lazy dog", 43), 32);
    EXPECT_STREQ(out, "9e107d9d372bb6826bd81d3542a419d6");

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Md5Hex(out, sizeof out, "abc", 0), -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(Md5Hex(out, sizeof out, nullptr, 3), -1);
    // 32 bytes cannot hold the digits and their terminator: refused, nothing written past the end.
    char small[33];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(Md5Hex(small, 32, "abc", 3), -1);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[32], 'x');
    EXPECT_EQ(Md5Hex(nullptr, 33, "abc", 3), -1);
}

TEST(CommonFun, WaitWithoutEventIsAResponsiveDelay)
{
    bool timerRan = false;
    QTimer::singleShot(100, [&] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitWithMessages(nullptr, 500), -1);
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_TRUE(timerRan);
}

TEST(CommonFun, WaitEndsWhenAnotherThreadSignals)
{
    WaitEvent* event = GetWaitEvent();
    std::thread signaller([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        event->Set();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitWithMessages(event, 5000), 0);
    signaller.join();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GE(clock.elapsed(), 400); // at least the settle pause after the signal
    EXPECT_FALSE(event->TryTake());  // the wait reset the event
}

TEST(CommonFun, EventSignalledBeforeTheWaitEndsItAtOnce)
{
    WaitEvent* event = GetWaitEvent();
    event->Set();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitWithMessages(event, 5000), 0);
    EXPECT_LT(clock.elapsed(), 1000);
    CloseWaitEvent();
    EXPECT_NE(GetWaitEvent(), nullptr);
}

TEST(CommonFun, WorkRunsBesideTheEventsOfTheCallingThread)
{
    // The work finishes only once a timer of the calling thread has fired:
    // the caller handles its events while it waits.
    std::atomic<bool> timerRan{false};
    QTimer::singleShot(50, [&] { timerRan = true; });
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    bool sawTimer = false;
    RunWithMessages([&] {
        worker = std::this_thread::get_id();
        QElapsedTimer clock;
        clock.start();
        while (!timerRan && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sawTimer = timerRan;
    });
    EXPECT_TRUE(sawTimer);
    EXPECT_NE(worker, caller);
}

TEST(TextFileTest, ModesAndLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    TextFile& file = TextFile::Instance();
    EXPECT_EQ(file.Open(2, path), -1);
    EXPECT_EQ(file.WriteLine("nothing open"), -1);
    EXPECT_EQ(file.Close(), -1);
    ASSERT_EQ(file.Open(0, path), 0);
    EXPECT_EQ(file.WriteLine("a,b"), 0);
    EXPECT_EQ(file.WriteLine(""), 0);
    EXPECT_EQ(file.Close(), 0);
    ASSERT_EQ(file.Open(1, path), 0);
    EXPECT_EQ(file.Size(), 5);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Open(1, dir.filePath("missing")), -1);
}
