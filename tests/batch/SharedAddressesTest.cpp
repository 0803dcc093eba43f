/*
 * Checks how listed devices that share an address are found and named, and the question put about
 * them. Shared returns each non-empty address listed more than once. CheckedOnShared names only
 * the ticked devices on those addresses, as address and MAC, or as the bare address when the MAC
 * is empty. Question states how many devices are named and lists them one per line in the chosen
 * language.
 */
#include "batch/SharedAddresses.h"

#include "common/LanguageManager.h"

#include <gtest/gtest.h>

using SharedAddresses::ListedDevice;

// Which listed devices share an address, and which of the checked ones the
// question names: a table of lists.
TEST(SharedAddresses, CheckedDevicesOnAnAddressListedTwiceAreNamed)
{
    // Each device is an address, a MAC and a ticked flag, with the expected shared set and names
    // beside it.
    const struct {
        const char* name;
        std::vector<ListedDevice> devices;
        QSet<QString> shared;
        QStringList named;
    } cases[] = {
        {"no two alike", {{"10.0.0.1", "AA", true}, {"10.0.0.2", "BB", true}}, {}, {}},
        {"both checked",
         {{"10.0.0.1", "AA", true}, {"10.0.0.1", "BB", true}, {"10.0.0.2", "CC", true}},
         {"10.0.0.1"},
         {"10.0.0.1 AA", "10.0.0.1 BB"}},
        {"the other one not checked",
         {{"10.0.0.1", "AA", true}, {"10.0.0.1", "BB", false}},
         {"10.0.0.1"},
         {"10.0.0.1 AA"}},
        {"none of them checked", {{"10.0.0.1", "AA", false}, {"10.0.0.1", "BB", false}}, {"10.0.0.1"}, {}},
        {"added by hand, no MAC", {{"10.0.0.1", "", true}, {"10.0.0.1", "BB", false}}, {"10.0.0.1"}, {"10.0.0.1"}},
        {"no address is no shared address", {{"", "AA", true}, {"", "BB", true}}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SharedAddresses::Shared(c.devices), c.shared) << c.name;
        EXPECT_EQ(SharedAddresses::CheckedOnShared(c.devices), c.named) << c.name;
    }
}

TEST(SharedAddresses, TheQuestionCountsAndNamesTheDevicesInBothLanguages)
{
    const QStringList named = {QStringLiteral("10.0.0.1 AA"), QStringLiteral("10.0.0.1 BB")};
    ApplyLanguageChoice(kLanguageEnglish);
    EXPECT_EQ(SharedAddresses::Question(named),
              QStringLiteral("2 checked device(s) share an address with another listed device:\n10.0.0.1 AA\n10.0.0.1 "
                             "BB\nEach is checked after its login and refused if another device answers. Go on?"));
    ApplyLanguageChoice(kLanguageChinese);
    // The Chinese text opens with the same count and carries the same name list.
    EXPECT_TRUE(SharedAddresses::Question(named).startsWith(QStringLiteral("2 台已勾选的设备")));
    EXPECT_TRUE(SharedAddresses::Question(named).contains(QStringLiteral("10.0.0.1 AA\n10.0.0.1 BB")));
    // English is set again so that later tests read English texts.
    ApplyLanguageChoice(kLanguageEnglish);
}
