/*
 * Tests DeviceAccess against the recording double of the device library. It covers capability
 * detection from the product type word, logon and logoff arguments and results, the credential
 * length rule at logon, behaviour with the library unloaded, and detections running alongside
 * reads. DetectCapabilities asks the library for the function list and then the product type, and
 * stores the features per logon id. Features and ProductType read them back, and LogoffDevice
 * forgets them. Before any detection, and after a failed type query, a session reads as type -1
 * with the features of an unknown device.
 */
#include "devices/DevLinkDoubleFixture.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace {

class DeviceAccessTest : public DevLinkDoubleTest {
protected:
    DeviceAccess& access = DeviceAccess::Instance();

    // Scripts the product type that the double reports, then runs detection for the fixture's
    // logon id. Detection returns 1 even when a query fails, as later tests show.
    void Detect(int productType)
    {
        SetResult("ProductTypeValue", productType);
        ASSERT_EQ(access.DetectCapabilities(kLogonId), 1);
    }
};

DeviceLogonRecord MakeRecord(const char* ip, int port)
{
    DeviceLogonRecord record;
    std::strncpy(record.ip, ip, sizeof record.ip - 1);
    record.port = port;
    record.channel = 3;
    return record;
}

const DeviceCredential kCredential{QStringLiteral("Admin"), SecretText::FromUtf8("pw")};

struct CapabilityCase {
    int productType;
    // The expected traits of one product type; each SessionFeatures flag is checked against a
    // combination of these columns.
    bool subStream, thirdStream, type208Or209, recorder, type336, type378Group, type90Group;
};

} // namespace

TEST_F(DeviceAccessTest, BeforeAnyDetectionASessionHasTheFeaturesOfAnUnknownDevice)
{
    // Nothing has been detected since the reset in SetUp, so these are the defaults.
    const SessionFeatures features = access.Features(kLogonId);
    EXPECT_FALSE(features.subStream);
    EXPECT_FALSE(features.thirdStream);
    EXPECT_FALSE(features.thirdStreamChoice);
    EXPECT_FALSE(features.recorder);
    EXPECT_FALSE(features.digitalChannels);
    EXPECT_FALSE(features.recorderStreams);
    EXPECT_TRUE(features.diskFormat);
    EXPECT_TRUE(features.recordSwitches);
    EXPECT_TRUE(features.cameraImage);
    EXPECT_EQ(access.ProductType(kLogonId), -1);
}

TEST_F(DeviceAccessTest, CapabilitiesFollowTheProductTypeWord)
{
    // Each row pairs a type word with its traits. For example, digitalChannels is expected for
    // recorders and for type 336, and recordSwitches is off for recorders and for the group that
    // includes 90.
    const CapabilityCase cases[] = {
        {0x00080000 | 100, true, false, false, false, false, false, false},
        {0x00100000 | 208, false, true, true, false, false, false, false},
        {0x00180000 | 209, true, true, true, false, false, false, false},
        {0x0150, false, false, false, true, true, false, false}, // 336: recorder bit 0x0100 of the type code
        {0x0100, false, false, false, true, false, false, false},
        {378, false, false, false, true, false, true, false},
        {379, false, false, false, true, false, true, false},
        {388, false, false, false, true, false, true, false},
        {90, false, false, false, false, false, false, true},
        {382, false, false, false, true, false, false, true},
        {383, false, false, false, true, false, false, true},
        {0x00070000 | 0x00FF, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productType);
        Detect(c.productType);
        const SessionFeatures features = access.Features(kLogonId);
        EXPECT_EQ(features.subStream, c.subStream);
        EXPECT_EQ(features.thirdStream, c.thirdStream);
        EXPECT_EQ(features.thirdStreamChoice, c.thirdStream && c.type208Or209);
        EXPECT_EQ(features.recorder, c.recorder);
        EXPECT_EQ(features.digitalChannels, c.recorder || c.type336);
        EXPECT_EQ(features.cameraImage, !(c.recorder || c.type336));
        EXPECT_EQ(features.recorderStreams, c.type378Group);
        EXPECT_EQ(features.diskFormat, !c.type90Group);
        EXPECT_EQ(features.recordSwitches, !(c.type90Group || c.recorder));
        // ProductType returns the whole word as the library reported it, upper bits included.
        EXPECT_EQ(access.ProductType(kLogonId), c.productType);
    }
}

TEST_F(DeviceAccessTest, FailedProductTypeQueryMakesEveryProductTypeTestFalse)
{
    Detect(0x00180150);
    ASSERT_TRUE(access.Features(kLogonId).recorder);
    // The type value stays scripted while the query itself returns -1, which shows that the value
    // of a failed query is not used.
    SetResult("ProductTypeValue", 0x00180150);
    SetResult("GetProductType", -1);
    ASSERT_EQ(access.DetectCapabilities(kLogonId), 1);
    EXPECT_EQ(access.ProductType(kLogonId), -1);
    const SessionFeatures features = access.Features(kLogonId);
    EXPECT_FALSE(features.recorder); // 65535 has bit 0x0100, but the type is unknown
    EXPECT_FALSE(features.subStream);
    EXPECT_FALSE(features.thirdStream);
    EXPECT_FALSE(features.digitalChannels);
}

TEST_F(DeviceAccessTest, DetectionAsksFunctionListThenProductType)
{
    SetResult("FuncListValue", 0x55);
    SetResult("ProductTypeValue", 336);
    EXPECT_EQ(access.DetectCapabilities(4), 1);
    // Detection makes exactly these two calls, in this order, for the given logon id.
    EXPECT_EQ(CallLines(), QStringList({"GetFuncListArray(4)", "GetProductType(4)"}));
    EXPECT_EQ(access.FunctionList(4), 0x55);

    SetResult("GetFuncListArray", 1); // non-zero is failure
    access.DetectCapabilities(4);
    // A failed function-list query stores 0 instead of keeping the 0x55 from before.
    EXPECT_EQ(access.FunctionList(4), 0);
}

TEST_F(DeviceAccessTest, DetectionOfANegativeLogonIdChangesNothing)
{
    Detect(336);
    // A negative id returns -1 without calling the library; the call count stays at the two made
    // by Detect.
    EXPECT_EQ(access.DetectCapabilities(-1), -1);
    EXPECT_TRUE(access.Features(kLogonId).digitalChannels);
    EXPECT_EQ(CallLines().size(), 2);
}

// The batch pages keep up to 99 sessions: each keeps what its own device can do.
TEST_F(DeviceAccessTest, EachSessionKeepsItsOwnFeatures)
{
    SetResult("ProductTypeValue", 0x0150);
    access.DetectCapabilities(1);
    SetResult("ProductTypeValue", 0x00180000 | 209);
    access.DetectCapabilities(2);
    EXPECT_TRUE(access.Features(1).recorder);
    EXPECT_FALSE(access.Features(1).thirdStreamChoice);
    EXPECT_FALSE(access.Features(2).recorder);
    EXPECT_TRUE(access.Features(2).thirdStreamChoice);
    // Logoff removes only this session's stored features; the other session keeps its own.
    access.LogoffDevice(1);
    EXPECT_FALSE(access.Features(1).recorder); // forgotten with its session
    EXPECT_TRUE(access.Features(2).thirdStreamChoice);
}

TEST_F(DeviceAccessTest, LogonPassesAddressCredentialsAndPort)
{
    SetResult("Logon", 12);
    const DeviceLogonRecord record = MakeRecord("127.0.0.5", 3000);
    EXPECT_EQ(access.LogonDevice(record, kCredential), 12);
    // The double's record of the call shows the address, user name, password and port, in the
    // order the library takes them.
    EXPECT_EQ(CallLines(), QStringList({"Logon(null,127.0.0.5,Admin,pw,null,3000)"}));

    SetResult("Logon", -3);
    // Negative results come back unchanged.
    EXPECT_EQ(access.LogonDevice(record, kCredential), -3);
}

TEST_F(DeviceAccessTest, LogonReadsNoFurtherThanTheRecordsTextFields)
{
    DeviceLogonRecord record = MakeRecord("", 1);
    // The address field is filled to its end with no zero byte; logon must stop at the field size,
    // 16 bytes here, instead of reading on.
    std::memset(record.ip, '1', sizeof record.ip); // no terminator
    access.LogonDevice(record, kCredential);
    EXPECT_EQ(CallLines(), QStringList({"Logon(null,1111111111111111,Admin,pw,null,1)"}));
}

// Credentials go whole or not at all: the longest that fit, multi-byte
// characters included, reach the library unchanged; one byte more is refused
// before anything is sent.
TEST_F(DeviceAccessTest, CredentialsAreSentWholeOrRefusedWhenTooLong)
{
    SetResult("Logon", 7);
    std::string longest(63, 'p'); // 63 bytes, ends after a 2-byte letter
    // Bytes C3 A9 form one 2-byte UTF-8 letter, so this also checks that a multi-byte letter close
    // to the limit arrives intact.
    longest[60] = '\xC3';
    longest[61] = '\xA9';
    // 15 letters of 2 bytes and one letter of 1 byte make 31 bytes, the longest user name that
    // fits.
    const QString longestUser = QString(15, u'\u00E9') + QStringLiteral("u"); // 31 bytes
    ASSERT_EQ(access.LogonDevice(MakeRecord("127.0.0.5", 1), {longestUser, SecretText::FromUtf8(longest)}), 7);
    EXPECT_EQ(
        CallLines(),
        QStringList(
            {QStringLiteral("Logon(null,127.0.0.5,%1,%2,null,1)").arg(longestUser, QString::fromStdString(longest))}));

    const struct {
        const char* name;
        DeviceCredential credential;
    } tooLong[] = {
        {"password of 64 bytes", {QStringLiteral("Admin"), SecretText::FromUtf8(std::string(64, 'p'))}},
        {"user name of 32 bytes", {QString(16, u'\u00E9'), SecretText::FromUtf8("pw")}},
    };
    for (const auto& c : tooLong) {
        // errno is cleared first, so an EMSGSIZE seen afterwards can only come from the refusal.
        errno = 0;
        EXPECT_EQ(access.LogonDevice(MakeRecord("127.0.0.5", 1), c.credential), -1) << c.name;
        EXPECT_EQ(errno, EMSGSIZE) << c.name;
        EXPECT_EQ(CallLines().size(), 1) << c.name; // the first login only
    }
}

TEST_F(DeviceAccessTest, LogoffPassesTheLibrarysResult)
{
    SetResult("Logon", 9);
    access.LogonDevice(MakeRecord("127.0.0.5", 3000), kCredential);
    SetResult("Logoff", -4);
    // The library's result, -4, is returned unchanged.
    EXPECT_EQ(access.LogoffDevice(2), -4);
    EXPECT_EQ(CallLines().last(), QStringLiteral("Logoff(2)"));
}

TEST_F(DeviceAccessTest, AMissingExportCountsAsAFailedCall)
{
    // With the library unloaded, every export is missing. Logon and logoff then give negative
    // results, and detection still returns 1 but leaves type -1 and function list 0.
    UnloadDevLinkSDKForTest();
    EXPECT_LT(access.LogonDevice(MakeRecord("127.0.0.5", 1), kCredential), 0);
    EXPECT_LT(access.LogoffDevice(1), 0);
    EXPECT_EQ(access.DetectCapabilities(1), 1);
    EXPECT_EQ(access.ProductType(1), -1);
    EXPECT_EQ(access.FunctionList(1), 0);
}

// Detection on notification threads while the GUI thread reads: every
// reading describes one whole detection.
TEST_F(DeviceAccessTest, ConcurrentDetectionsAndReadsStayConsistent)
{
    SetResult("ProductTypeValue", 0x00180150);
    std::atomic<bool> stop{false};
    std::atomic<int> detections{0};
    std::vector<std::thread> detectors;
    for (int t = 0; t < 3; ++t)
        detectors.emplace_back([&, t] {
            while (!stop) {
                access.DetectCapabilities(t);
                ++detections;
            }
        });
    bool consistent = true;
    // Keeps reading until both 2000 reads and 300 detections have happened, so the reads overlap
    // many detections.
    for (int reads = 0; reads < 2000 || detections < 300; ++reads) {
        const int session = reads % 3;
        // Two reads, so a session's first detection may land between them:
        // a known type read first must be followed by its features.
        const int productType = access.ProductType(session);
        const SessionFeatures features = access.Features(session);
        // A session is either not yet detected (-1) or fully detected; a known type read with
        // recorder off would mean the features came from a detection that was only partly done.
        consistent = consistent && (productType == -1 || (productType == 0x00180150 && features.recorder));
    }
    stop = true;
    for (auto& thread : detectors)
        thread.join();
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(access.Features(0).recorder);
}
