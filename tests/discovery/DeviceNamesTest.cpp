// Type and model names: the tables' shape, both languages and the words for unknown codes.
#include "discovery/DeviceNameTables.h"

#include "common/LanguageManager.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Model names are filled once for the suite. Each test begins and ends in English, so a switch to
// Chinese does not reach later tests.
class DeviceNamesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DeviceNameTables::FillModelNames(); }
    void SetUp() override { ApplyLanguageChoice(kLanguageEnglish); }
    void TearDown() override { ApplyLanguageChoice(kLanguageEnglish); }
};

// The English word that GetModelName returns for any code without a name.
const QString kUnknownModel = QStringLiteral("Unknown model");

} // namespace

// Every code from 0 to kTypeCount-1 has its own non-empty name, and the set size shows that none
// repeat.
TEST_F(DeviceNamesTest, TypeCodesZeroToNineteenHaveDistinctNames)
{
    QSet<QString> names;
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code) {
        const QString name = GetDeviceTypeName(code);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_NE(name, QStringLiteral("Unknown type")) << code;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), DeviceNameTables::kTypeCount);
    EXPECT_EQ(GetDeviceTypeName(19), QStringLiteral("ONVIF"));
}

TEST_F(DeviceNamesTest, UnknownCodesGetPlainWordsNeverACode)
{
    for (int code : {20, 26, -1})
        EXPECT_EQ(GetDeviceTypeName(code), QStringLiteral("Unknown type")) << code;
    // 0x10000|410 reduces to 410 under the low-16-bit lookup, so it is unknown like 410 itself.
    for (int code : {410, 0x10000 | 410, 0xFFFF})
        EXPECT_EQ(GetModelName(code), kUnknownModel) << code;
    ApplyLanguageChoice(kLanguageChinese);
    EXPECT_EQ(GetDeviceTypeName(20), QStringLiteral("未知类型"));
    EXPECT_EQ(GetModelName(410), QStringLiteral("未知型号"));
}

// In Chinese every type name changes except kOnvifType, which stays "ONVIF", and the Chinese names
// are still all distinct.
TEST_F(DeviceNamesTest, TypeNamesSpeakChineseExceptTheProtocolsName)
{
    QStringList english;
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code)
        english << GetDeviceTypeName(code);
    ApplyLanguageChoice(kLanguageChinese);
    QSet<QString> chinese;
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code) {
        const QString name = GetDeviceTypeName(code);
        chinese.insert(name);
        if (code == DeviceNameTables::kOnvifType)
            EXPECT_EQ(name, QStringLiteral("ONVIF"));
        else
            EXPECT_NE(name, english[code]) << code;
    }
    EXPECT_EQ(chinese.size(), DeviceNameTables::kTypeCount);
    EXPECT_EQ(GetDeviceTypeName(0), QStringLiteral("视频服务器"));
}

TEST_F(DeviceNamesTest, ModelTableHasItsShape)
{
    EXPECT_EQ(DeviceNameTables::ModelCodeCount(), 121);
    EXPECT_LE(DeviceNameTables::HighestModelCode(), 1536);
    int combined = 0;
    int brand = 0;
    int known = 0;
    // Scans all 65536 16-bit codes. The 121 named ones must match ModelCodeCount, and the counts
    // for '/' and the brand prefix fix the table's shape.
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QString name = GetModelName(code);
        if (name == kUnknownModel)
            continue;
        ++known;
        combined += name.contains(u'/') ? 1 : 0;
        brand += name.startsWith(QStringLiteral("Brevix ")) ? 1 : 0;
        // Later rows of a code never replace its first name.
        EXPECT_FALSE(name.endsWith(QStringLiteral("-R"))) << code;
    }
    EXPECT_EQ(known, 121);
    EXPECT_EQ(combined, 4);
    EXPECT_EQ(brand, 14);
}

// 0x7F0100 and 0x80000100 both keep 0x100 in their low 16 bits. The second is negative once cast
// to int, so lookup has to mask the value rather than reject it.
TEST_F(DeviceNamesTest, ModelLookupUsesTheLowSixteenBits)
{
    const QString name = GetModelName(0x100);
    ASSERT_NE(name, kUnknownModel);
    EXPECT_EQ(GetModelName(0x7F0100), name);
    EXPECT_EQ(GetModelName(static_cast<int>(0x80000100u)), name);
}

// Filling again must be idempotent. Codes 0 to 1536 cover every named code, since HighestModelCode
// is at most 1536.
TEST_F(DeviceNamesTest, FillingAgainChangesNothing)
{
    QStringList before;
    for (int code = 0; code <= 1536; ++code)
        before << GetModelName(code);
    const QString type = GetDeviceTypeName(18);
    DeviceNameTables::FillModelNames();
    QStringList after;
    for (int code = 0; code <= 1536; ++code)
        after << GetModelName(code);
    EXPECT_EQ(before, after);
    EXPECT_EQ(GetDeviceTypeName(18), type);
    EXPECT_EQ(DeviceNameTables::ModelCodeCount(), 121);
}
