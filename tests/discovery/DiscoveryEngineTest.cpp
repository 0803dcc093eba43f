// The registry's list rules: repeats, conflict marks, the sort of the copy,
// the cross-segment search and the empty list.
#include "DiscoveryTestSupport.h"
#include "devices/CredentialStore.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DiscoveryEngine.h"
#include "discovery/RegistryListing.h"
#include "doubles/DoubleControl.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using DiscoveryTest::Answer;
using DiscoveryTest::MakeInfo;

namespace {

// The engine is a process-wide singleton, so it is reset before and after each test to keep
// records from carrying over between tests.
class DiscoveryEngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine.ResetForTest(); }
    void TearDown() override { engine.ResetForTest(); }
    // Builds a complete answer with MakeInfo and feeds it to the engine as if it came from the
    // library.
    void Add(const Answer& answer) { engine.AddAnswer(MakeInfo(answer)); }
    // Asks for the count, sizes a buffer to it, copies, then shrinks the vector to the number of
    // records actually copied.
    std::vector<DeviceRecord> Copy()
    {
        int count = 0;
        engine.GetDeviceCount(&count);
        std::vector<DeviceRecord> records(static_cast<size_t>(count));
        records.resize(static_cast<size_t>(engine.CopyDevices(records.data(), count)));
        return records;
    }
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
};

// The double of the discovery library, loaded once for the tests that search.
const QString& DoublePath()
{
    // Built on the first call only, and the same path is reused afterwards.
    static const QString path = TestSupport::DoublesFolder("full") + QStringLiteral("/libLanProbe.so");
    return path;
}

} // namespace

// An identical second answer adds no record and marks no conflict; recordSize is filled with the
// size of the record type.
TEST_F(DiscoveryEngineTest, TheSameAnswerTwiceIsListedOnce)
{
    Add({"192.168.1.5", "AA"});
    Add({"192.168.1.5", "AA"});
    const auto records = Copy();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].conflictState, 0);
    EXPECT_EQ(records[0].recordSize, static_cast<int>(sizeof(DeviceRecord)));
}

// A later answer is marked 2 when its MAC was seen at another address and 1 when another MAC holds
// its address; the earlier record stays 0.
TEST_F(DiscoveryEngineTest, ConflictMarksGoToTheNewcomerOnly)
{
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<int> states; // per record, in arrival order (all last octets equal)
    };
    const std::vector<Case> cases = {
        {"changed IP: same MAC from another IP", {{"192.168.1.5", "AA"}, {"192.168.2.5", "AA"}}, {0, 2}},
        {"shared IP: another MAC on the same IP", {{"192.168.1.5", "AA"}, {"192.168.1.5", "BB"}}, {0, 1}},
        {"empty MAC is never marked", {{"192.168.1.5", "AA"}, {"192.168.1.5", ""}}, {0, 0}},
        {"ONVIF and non-ONVIF answers are two classes", {{"192.168.1.5", "AA", 0}, {"192.168.1.5", "AA", 19}}, {0, 0}},
        {"ONVIF answers conflict among themselves", {{"192.168.1.5", "AA", 19}, {"192.168.1.5", "BB", 19}}, {0, 1}},
        {"the last matching record decides",
         {{"192.168.1.5", "AA"}, {"192.168.2.5", "BB"}, {"192.168.1.5", "BB"}},
         {0, 0, 2}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list.
        engine.ResetForTest();
        for (const Answer& a : c.answers)
            Add(a);
        const auto records = Copy();
        ASSERT_EQ(records.size(), c.states.size()) << c.name;
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].conflictState, c.states[i]) << c.name << " record " << i;
    }
}

// The copy is sorted by the last octet and an unreadable address counts as 0: 0, 3, 3, 7. The two
// .3 records keep their arrival order, B before C.
TEST_F(DiscoveryEngineTest, CopySortsByTheLastOctetAndKeepsArrivalOrderForEqualOnes)
{
    Add({"10.0.0.7", "A"});
    Add({"192.168.1.3", "B"});
    Add({"192.168.2.3", "C"});
    Add({"not an address", "D"});
    const auto records = Copy();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[0].info.ip, "not an address"); // counts as 0
    EXPECT_STREQ(records[1].info.ip, "192.168.1.3");
    EXPECT_STREQ(records[2].info.ip, "192.168.2.3");
    EXPECT_STREQ(records[3].info.ip, "10.0.0.7");
}

// With room for two, only the first two sorted records are copied; a null buffer or a null count
// gives -1.
TEST_F(DiscoveryEngineTest, CopyHonoursTheCapacityAndRefusesAMissingBuffer)
{
    for (const char* ip : {"192.168.1.1", "192.168.1.2", "192.168.1.3"})
        Add({ip, ip});
    DeviceRecord two[2];
    EXPECT_EQ(engine.CopyDevices(two, 2), 2);
    EXPECT_STREQ(two[1].info.ip, "192.168.1.2");
    EXPECT_EQ(engine.CopyDevices(nullptr, 3), -1);
    EXPECT_EQ(engine.GetDeviceCount(nullptr), -1);
}

// An empty list writes 0 into the count and copies nothing, so the buffer's rowIndex stays 42.
TEST_F(DiscoveryEngineTest, AnEmptyListCopiesNothingAndLeavesTheBufferAlone)
{
    int count = 7;
    EXPECT_EQ(engine.GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 0);
    DeviceRecord buffer;
    buffer.rowIndex = 42;
    EXPECT_EQ(engine.CopyDevices(&buffer, 1), 0);
    EXPECT_EQ(buffer.rowIndex, 42);
}

TEST_F(DiscoveryEngineTest, ListingShowsUtf8NamesAsWritten)
{
    DeviceSearchInfo info = MakeInfo({"10.0.0.9", "", 19});
    const char* name = "\xD0\x9A\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0 \xE5\x89\x8D\xE9\x96\x80"; // "Камера 前門"
    // Put writes no terminating zero, so the field is cleared first to remove the earlier factory
    // id and leave the name zero-terminated.
    std::memset(info.factoryId, 0, sizeof info.factoryId);
    DiscoveryTest::Put(info.factoryId, name);
    engine.AddAnswer(info);
    const QString listing = RegistryListing::Describe();
    // The listing must show the UTF-8 bytes decoded as the same text.
    EXPECT_TRUE(listing.contains(QString::fromUtf8(name))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("10.0.0.9 "))) << listing.toStdString();
}

// One purge tick is enough to drop the answer just added.
TEST_F(DiscoveryEngineTest, PurgeEmptiesTheList)
{
    Add({"192.168.1.5", "AA"});
    engine.PurgeTick();
    int count = -1;
    EXPECT_EQ(engine.GetDeviceCount(&count), 0);
}

// Each tick searches from firstValue up to endValue, without endValue: 1..255 gives 254 searches,
// 10..12 gives .10 and .11, and 5..5 or 0..0 give none.
TEST_F(DiscoveryEngineTest, CrossSegmentRangeSearchesUpToTheEndExclusive)
{
    // Unloads any library loaded earlier so that LoadLanProbe takes the double from the "full"
    // folder.
    UnloadLanProbeForTest();
    ASSERT_TRUE(LoadLanProbe(TestSupport::DoublesFolder("full")));
    auto reset = TestSupport::DoubleFunction<void (*)()>(DoublePath(), "LanProbeDouble_Reset");
    auto calls = TestSupport::DoubleFunction<const char* (*)()>(DoublePath(), "LanProbeDouble_Calls");
    // Both control functions must be found before they are called.
    ASSERT_TRUE(reset && calls);

    struct Case {
        int first, end, expected;
    };
    for (const Case& c : {Case{1, 255, 254}, Case{5, 5, 0}, Case{0, 0, 0}, Case{10, 12, 2}}) {
        reset();
        CrossSegmentRange range;
        range.octet1 = 192;
        range.octet2 = 168;
        range.octet3 = 5;
        range.firstValue = c.first;
        range.endValue = c.end;
        ASSERT_EQ(engine.SetCrossSegmentRange(&range), 0);
        engine.SearchTick();
        const QString log = QString::fromUtf8(calls());
        // Every tick begins with a broad search before the addresses of the range.
        EXPECT_TRUE(log.startsWith(QStringLiteral("SeekServers()\n")));
        EXPECT_EQ(log.count(QStringLiteral("SeekSpecificSer(")), c.expected) << c.first << ".." << c.end;
        if (c.expected > 0) {
            EXPECT_TRUE(log.contains(QStringLiteral("SeekSpecificSer(192.168.5.%1)").arg(c.first)));
            EXPECT_TRUE(log.contains(QStringLiteral("SeekSpecificSer(192.168.5.%1)").arg(c.end - 1)));
        }
        // The end value is never searched, in any case.
        EXPECT_FALSE(log.contains(QStringLiteral("SeekSpecificSer(192.168.5.%1)").arg(c.end)));
    }
    // A null range is refused with -1.
    EXPECT_EQ(engine.SetCrossSegmentRange(nullptr), -1);
    UnloadLanProbeForTest();
}

// When Startup reports 0, Start returns -1 and nothing after Startup is called; with the default
// results, Start succeeds.
TEST_F(DiscoveryEngineTest, StartFailsWhenTheLibraryDoesNotStart)
{
    UnloadLanProbeForTest();
    ASSERT_TRUE(LoadLanProbe(TestSupport::DoublesFolder("full")));
    auto reset = TestSupport::DoubleFunction<void (*)()>(DoublePath(), "LanProbeDouble_Reset");
    auto setResult = TestSupport::DoubleFunction<void (*)(const char*, int)>(DoublePath(), "LanProbeDouble_SetResult");
    auto calls = TestSupport::DoubleFunction<const char* (*)()>(DoublePath(), "LanProbeDouble_Calls");
    reset();
    setResult("Startup", 0);
    EXPECT_EQ(engine.Start(), -1);
    EXPECT_EQ(QString::fromUtf8(calls()), QStringLiteral("Startup()\n"));
    reset();
    EXPECT_EQ(engine.Start(), 0);
    // A started library gets the current credentials at once.
    const DeviceCredential credentials = CredentialStore::Instance().Default();
    // After Startup come the credentials, the notify setting and a first search, in that order.
    EXPECT_EQ(QString::fromUtf8(calls()),
              QStringLiteral("Startup()\nSetCredentials(%1,%2)\nSetCommonNotify(1)\nSeekServers()\n")
                  .arg(credentials.userName, credentials.password.ToQString()));
    // Stops the started engine and unloads the double so that no state reaches the next test.
    engine.ResetForTest();
    UnloadLanProbeForTest();
}

// The double's deliver hands the engine an answer the way the library would; a null payload adds
// nothing.
TEST_F(DiscoveryEngineTest, AnswersFromTheLibraryThreadArrive)
{
    UnloadLanProbeForTest();
    ASSERT_TRUE(LoadLanProbe(TestSupport::DoublesFolder("full")));
    auto deliver = TestSupport::DoubleFunction<void (*)(int, const void*)>(DoublePath(), "LanProbeDouble_Deliver");
    ASSERT_EQ(engine.Start(), 0);
    const DeviceSearchInfo info = MakeInfo({"192.168.1.9", "CC"});
    deliver(1, &info);
    deliver(1, nullptr); // ignored
    const auto records = Copy();
    ASSERT_EQ(records.size(), 1u);
    // The stored record holds the answer byte for byte.
    EXPECT_EQ(std::memcmp(&records[0].info, &info, sizeof info), 0);
    engine.ResetForTest();
    UnloadLanProbeForTest();
}
