// Row texts of the device list, the filters, CSV lines and address texts.
#include "DiscoveryTestSupport.h"
#include "common/LanguageManager.h"
#include "discovery/CsvFormat.h"
#include "discovery/DeviceAddressing.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DeviceNameTables.h"

#include <gtest/gtest.h>

#include <climits>

using DiscoveryTest::MakeInfo;

TEST(DeviceListRows, RowTextsFollowTheColumnTable)
{
    DeviceNameTables::FillModelNames();
    DeviceRecord record;
    record.info = MakeInfo({"192.168.1.20", "00:AA:BB:CC:DD:EE", 18});
    record.info.productCode = 0x10100;
    std::strcpy(record.info.ocxVersion, "\r\n3,1,0,7\r\n");
    const QStringList texts = DeviceListRows::RowTexts(record, 7);
    const QStringList expected = {QStringLiteral("7"),
                                  QStringLiteral("00:AA:BB:CC:DD:EE"),
                                  QStringLiteral("192.168.1.20"),
                                  QStringLiteral("255.255.255.0"),
                                  QStringLiteral("192.168.1.1"),
                                  QStringLiteral("8.8.8.8"),
                                  QStringLiteral("4"),
                                  QStringLiteral("120"),
                                  QStringLiteral("FID-0001"),
                                  GetModelName(0x100),
                                  QStringLiteral("K 2.1"),
                                  QStringLiteral("3.1.0.7"),
                                  QStringLiteral("3000"),
                                  QStringLiteral("6000"),
                                  GetDeviceTypeName(18),
                                  QStringLiteral("80")};
    EXPECT_EQ(texts, expected);
}

TEST(DeviceListRows, ModelColumnNamesKnownCodesAndLeavesOnvifRowsEmpty)
{
    // English is set so that the unknown-code word matches "Unknown model".
    ApplyLanguageChoice(kLanguageEnglish);
    DeviceNameTables::FillModelNames();
    const struct {
        int type;
        int productCode;
        const char* model; // null: the unknown-code rule
    } cases[] = {
        {18, 0x400, "QV-HC01B"},
        {10, 0x202, "QV-NR3201"},
        {15, 0x7ff, nullptr},
        {DeviceNameTables::kOnvifType, 0, ""},
        {DeviceNameTables::kOnvifType, 0x400, ""},
    };
    for (const auto& c : cases) {
        DeviceRecord record;
        record.info = MakeInfo({"192.168.1.20", "00:AA:BB:CC:DD:EE", c.type});
        record.info.productCode = c.productCode;
        const QString expected = c.model ? QString::fromLatin1(c.model) : QStringLiteral("Unknown model");
        EXPECT_EQ(DeviceListRows::RowTexts(record, 1)[DeviceListRows::kColModel], expected) << c.productCode;
    }
}

TEST(DeviceListRows, DeviceTextsThatFillTheirFieldAreReadToTheFieldsEnd)
{
    DeviceRecord record;
    record.info = MakeInfo({});
    // The 64 expected F's show that a field with no terminating zero is read only up to the
    // field's size.
    std::memset(record.info.factoryId, 'F', sizeof record.info.factoryId); // no terminating zero
    const QStringList texts = DeviceListRows::RowTexts(record, 1);
    EXPECT_EQ(texts[DeviceListRows::kColFactoryId], QString(64, u'F'));
}

// Commas become dots and line ends at either edge are stripped in any order, but line ends inside
// the text stay. Text that is only "\r\n" becomes empty.
TEST(DeviceListRows, OcxVersionLosesLineEndsAndCommas)
{
    EXPECT_EQ(DeviceListRows::OcxVersionText(QStringLiteral("1,2,3\r\n")), QStringLiteral("1.2.3"));
    EXPECT_EQ(DeviceListRows::OcxVersionText(QStringLiteral("\n\r1,2")), QStringLiteral("1.2"));
    EXPECT_EQ(DeviceListRows::OcxVersionText(QStringLiteral("a\r\nb")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(DeviceListRows::OcxVersionText(QStringLiteral("\r\n")), QString());
}

TEST(DeviceListRows, FiltersLetTheRightTypesThrough)
{
    struct Case {
        int type, filter;
        bool onvif, shown;
    };
    // Filter -1 lets every type through, except that type 19 also needs the onvif flag. Filter 0
    // hides type 4, and hides type 19 even with the flag.
    const Case cases[] = {
        {19, -1, false, false}, {19, 19, false, false}, {19, -1, true, true}, {19, 19, true, true},
        {19, 0, true, false},   {0, -1, false, true},   {0, 0, false, true},  {4, 0, false, false},
        {20, -1, false, true},  {20, 19, true, false},
    };
    for (const Case& c : cases) {
        DeviceRecord record;
        record.info.deviceType = c.type;
        EXPECT_EQ(DeviceListRows::IsShown(record, c.filter, c.onvif), c.shown)
            << "type " << c.type << " filter " << c.filter << " onvif " << c.onvif;
    }
}

TEST(DeviceListRows, NumericColumnsAreTheNumberColumns)
{
    const QVector<int> numeric = DeviceListRows::NumericColumns();
    ASSERT_EQ(numeric.size(), 16);
    QVector<int> expected(16, 0);
    // These are the columns that hold numbers in a row: number, then "4", "120", "3000", "6000"
    // and "80".
    for (int column : {0, 6, 7, 12, 13, 15})
        expected[column] = 1;
    EXPECT_EQ(numeric, expected);
}

TEST(CsvFormat, QuotesOnlyFieldsThatNeedIt)
{
    // Only a comma, a quote, CR or LF makes a field quoted, and inner quotes are doubled. Spaces
    // and dots do not. Line joins fields with commas, so an empty last field leaves a trailing
    // comma.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
        {QStringLiteral("V2.0 build 7"), QStringLiteral("V2.0 build 7")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\r\nlines"), QStringLiteral("\"two\r\nlines\"")},
        {QStringLiteral("cr\ronly"), QStringLiteral("\"cr\ronly\"")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CsvFormat::Field(in), out) << in.toStdString();
    EXPECT_EQ(CsvFormat::Line({QStringLiteral("1"), QStringLiteral("x,y"), QString()}), QStringLiteral("1,\"x,y\","));
}

TEST(DeviceAddressing, DottedIpv4IsStrict)
{
    for (const char* good : {"0.0.0.0", "192.168.1.2", "255.255.255.255", "10.0.100.1"})
        EXPECT_TRUE(DeviceAddressing::IsDottedIpv4(QString::fromLatin1(good))) << good;
    // Exactly four decimal parts from 0 to 255. Leading zeros, a sign, blanks, a port or a
    // trailing newline are all refused.
    for (const char* bad :
         {"", "192.168.1", "192.168.1.256", "192.168.1.2.3", " 192.168.1.2", "192.168.1.2/x", "a.b.c.d", "1.2.3.4:80",
          "1.2.3.1234", "192.168.1.2\n", "1..2.3", "-1.2.3.4", "010.1.1.1", "1.2.3.04"})
        EXPECT_FALSE(DeviceAddressing::IsDottedIpv4(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(DeviceAddressing::WebPageUrl(QStringLiteral("10.1.2.3")), QStringLiteral("http://10.1.2.3"));
    // Text with anything past the address gives an empty string instead of a URL.
    EXPECT_TRUE(DeviceAddressing::WebPageUrl(QStringLiteral("10.1.2.3 & calc")).isEmpty());
}

TEST(DeviceAddressing, IntegersReadAsTheCLibraryReadsThem)
{
    // Leading blanks and a sign are read, reading stops at the first non-digit, and text without
    // digits gives 0. "0080" reads as decimal 80, and out-of-range values clamp to INT_MAX or
    // INT_MIN.
    const std::pair<const char*, int> cases[] = {
        {"3000", 3000},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  -5", -5},
        {"+7", 7},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"0080", 80},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(DeviceAddressing::ReadInteger(QString::fromLatin1(text)), value) << text;
}

TEST(DeviceAddressing, AddedAddressesStopBeforeTheLastOctetReaches255)
{
    // Nine addresses are asked for from .250, but only .250 to .254 come back. A start at 255 or a
    // count of 0 gives none.
    EXPECT_EQ(DeviceAddressing::AddedDeviceAddresses({192, 168, 1, 250}, 9),
              (QStringList{"192.168.1.250", "192.168.1.251", "192.168.1.252", "192.168.1.253", "192.168.1.254"}));
    EXPECT_EQ(DeviceAddressing::AddedDeviceAddresses({10, 0, 0, 1}, 2), (QStringList{"10.0.0.1", "10.0.0.2"}));
    EXPECT_TRUE(DeviceAddressing::AddedDeviceAddresses({10, 0, 0, 1}, 0).isEmpty());
    EXPECT_TRUE(DeviceAddressing::AddedDeviceAddresses({10, 0, 0, 255}, 3).isEmpty());
}

TEST(DeviceAddressing, CrossSegmentRangeNeedsAnEndAboveTheStart)
{
    CrossSegmentRange range;
    // The fields hold the octets in reverse, with the start's last octet in firstValue. It fails
    // when the end equals the start (255, 255), when the end is below it (9, 3), and when the
    // output pointer is null.
    ASSERT_TRUE(DeviceAddressing::MakeCrossSegmentRange({192, 168, 5, 1}, 255, &range));
    EXPECT_EQ(range.zero, 0);
    EXPECT_EQ(range.firstValue, 1);
    EXPECT_EQ(range.octet3, 5);
    EXPECT_EQ(range.octet2, 168);
    EXPECT_EQ(range.octet1, 192);
    EXPECT_EQ(range.endValue, 255);
    EXPECT_FALSE(DeviceAddressing::MakeCrossSegmentRange({192, 168, 5, 255}, 255, &range));
    EXPECT_FALSE(DeviceAddressing::MakeCrossSegmentRange({192, 168, 5, 9}, 3, &range));
    EXPECT_FALSE(DeviceAddressing::MakeCrossSegmentRange({192, 168, 5, 1}, 255, nullptr));
}

TEST(DeviceAddressing, SplitOctetsNeedsFourNumbers)
{
    Ipv4Octets octets{};
    EXPECT_TRUE(DeviceAddressing::SplitOctets(QStringLiteral("192.168.1.10"), octets));
    EXPECT_EQ(octets, (Ipv4Octets{192, 168, 1, 10}));
    EXPECT_FALSE(DeviceAddressing::SplitOctets(QStringLiteral("192.168.1"), octets));
    EXPECT_FALSE(DeviceAddressing::SplitOctets(QStringLiteral("a.b.c.d"), octets));
    // The array is written only on success, so the failed splits leave the last good value in
    // place.
    EXPECT_EQ(octets, (Ipv4Octets{192, 168, 1, 10})); // unchanged on failure
}
