// Type and model names: the tables' shape and the "undefined-" forms.
#include "discovery/DeviceNameTables.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

class DeviceNamesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DeviceNameTables::FillDeviceTypeNames();
        DeviceNameTables::FillModelNames();
    }
};

} // namespace

TEST_F(DeviceNamesTest, TypeCodesZeroToNineteenHaveDistinctNames)
{
    QSet<QString> names;
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code) {
        const QString name = GetDeviceTypeName(code);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.startsWith(QStringLiteral("undefined"))) << code;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), DeviceNameTables::kTypeCount);
    EXPECT_EQ(GetDeviceTypeName(19), QStringLiteral("ONVIF"));
}

TEST_F(DeviceNamesTest, UnknownCodesGetTheUndefinedForms)
{
    EXPECT_EQ(GetDeviceTypeName(20), QStringLiteral("undefined-0x14"));
    EXPECT_EQ(GetDeviceTypeName(26), QStringLiteral("undefined-0x1a"));
    EXPECT_EQ(GetModelName(410), QStringLiteral("undefined-0x19a"));
    EXPECT_EQ(GetModelName(0x10000 | 410), QStringLiteral("undefined-0x19a"));
    EXPECT_EQ(GetModelName(0xFFFF), QStringLiteral("undefined-0xffff"));
}

TEST_F(DeviceNamesTest, ModelTableHasItsShape)
{
    EXPECT_EQ(DeviceNameTables::ModelCodeCount(), 121);
    EXPECT_LE(DeviceNameTables::HighestModelCode(), 1536);
    int combined = 0;
    int brand = 0;
    int known = 0;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QString name = GetModelName(code);
        if (name.startsWith(QStringLiteral("undefined-")))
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

TEST_F(DeviceNamesTest, ModelLookupUsesTheLowSixteenBits)
{
    const QString name = GetModelName(0x100);
    ASSERT_FALSE(name.startsWith(QStringLiteral("undefined")));
    EXPECT_EQ(GetModelName(0x7F0100), name);
    EXPECT_EQ(GetModelName(static_cast<int>(0x80000100u)), name);
}

TEST_F(DeviceNamesTest, FillingAgainChangesNothing)
{
    QStringList before;
    for (int code = 0; code <= 1536; ++code)
        before << GetModelName(code);
    const QString type = GetDeviceTypeName(18);
    DeviceNameTables::FillModelNames();
    DeviceNameTables::FillDeviceTypeNames();
    QStringList after;
    for (int code = 0; code <= 1536; ++code)
        after << GetModelName(code);
    EXPECT_EQ(before, after);
    EXPECT_EQ(GetDeviceTypeName(18), type);
    EXPECT_EQ(DeviceNameTables::ModelCodeCount(), 121);
}
