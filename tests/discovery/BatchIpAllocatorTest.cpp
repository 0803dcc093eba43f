// Batch modify IP: consecutive free addresses, the question for an occupied
// beginning IP, the bounded retry of a refused block, running out.
#include "DiscoveryTestSupport.h"
#include "common/LanguageManager.h"
#include "discovery/BatchIpAllocator.h"

#include <QSet>

#include <gtest/gtest.h>

using Outcome = BatchIpAllocator::Outcome;

namespace {

// Each hook is a recorder. isInUse answers from inUse, confirmAddress pops from answers, sendBlock
// pops from results, and pause logs its milliseconds. Each test fills these lists before Run and
// reads the recordings after it.
class BatchIpAllocatorTest : public ::testing::Test {
protected:
    // Fixes the language so that logged texts match what GetText returns in the checks.
    void SetUp() override { ApplyLanguageChoice(kLanguageEnglish); }

    // Device i gets MAC "MAC-i", current address 10.9.9.(i+1) and password "4321". Those current
    // addresses are what the failure log lines name.
    QVector<BatchIpAllocator::Result> Run(const QString& begin, int devices)
    {
        BatchIpAllocator::Hooks hooks;
        hooks.isInUse = [this](const QString& address) {
            probed << address;
            return inUse.contains(address);
        };
        hooks.confirmAddress = [this](const QString& address) {
            asked << address;
            // An empty answer list means every question is declined.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        hooks.sendBlock = [this](DeviceNetConfigBlock& block) {
            blocks << block;
            // With no scripted result a send returns 1, which the tests treat as acceptance.
            return results.isEmpty() ? 1 : results.takeFirst();
        };
        hooks.pause = [this](int ms) { pauses << ms; };
        QVector<BatchIpAllocator::Device> list;
        for (int i = 0; i < devices; ++i)
            list.push_back({QStringLiteral("MAC-%1").arg(i), QStringLiteral("10.9.9.%1").arg(i + 1),
                            SecretText::FromUtf8("4321")});
        const BatchIpAllocator::Settings settings{begin, QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"),
                                                  QStringLiteral("192.168.1.1")};
        return BatchIpAllocator(settings, hooks).Run(list);
    }

    QSet<QString> inUse;
    QList<bool> answers;
    QList<int> results;
    QStringList probed, asked;
    QList<DeviceNetConfigBlock> blocks;
    QList<int> pauses;
    DiscoveryTest::LogCapture log;
};

} // namespace

TEST_F(BatchIpAllocatorTest, FirstDeviceTakesTheBeginningIpAndTheNextIsAskedAboutItsAddress)
{
    answers = {true};
    const auto results = Run(QStringLiteral("192.168.1.10"), 2);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].outcome, Outcome::Assigned);
    EXPECT_EQ(results[0].address, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(results[1].outcome, Outcome::Assigned);
    EXPECT_EQ(results[1].address, QStringLiteral("192.168.1.11"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("192.168.1.11")});
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_STREQ(blocks[0].mac, "MAC-0");
    EXPECT_STREQ(blocks[0].ip, "192.168.1.10");
    EXPECT_STREQ(blocks[0].mask, "255.255.255.0");
    EXPECT_STREQ(blocks[0].gateway, "192.168.1.1");
    EXPECT_STREQ(blocks[0].dns, "192.168.1.1");
    EXPECT_STREQ(blocks[0].password, "4321");
    EXPECT_EQ(blocks[0].zero, 0);
    EXPECT_STREQ(blocks[1].mac, "MAC-1");
    EXPECT_EQ(pauses, (QList<int>{BatchIpAllocator::kAcceptedPauseMs, BatchIpAllocator::kAcceptedPauseMs}));
}

// Candidates are probed once each, in increasing order, and the busy .10 and .12 are skipped.
// Device 0 is asked about .11 because it is not the beginning IP.
TEST_F(BatchIpAllocatorTest, AddressesThatAnswerArpAreSkipped)
{
    inUse = {QStringLiteral("192.168.1.10"), QStringLiteral("192.168.1.12")};
    answers = {true, true};
    const auto results = Run(QStringLiteral("192.168.1.10"), 2);
    EXPECT_EQ(results[0].address, QStringLiteral("192.168.1.11"));
    EXPECT_EQ(results[1].address, QStringLiteral("192.168.1.13"));
    EXPECT_EQ(asked, (QStringList{"192.168.1.11", "192.168.1.13"}));
    EXPECT_EQ(probed, (QStringList{"192.168.1.10", "192.168.1.11", "192.168.1.12", "192.168.1.13"}));
}

// A declined device sends no block, and its address .11 goes on to device 1.
TEST_F(BatchIpAllocatorTest, ADeclinedAddressIsOfferedToTheNextDevice)
{
    inUse = {QStringLiteral("192.168.1.10")};
    answers = {false, true};
    const auto results = Run(QStringLiteral("192.168.1.10"), 2);
    EXPECT_EQ(results[0].outcome, Outcome::Declined);
    EXPECT_EQ(results[1].outcome, Outcome::Assigned);
    EXPECT_EQ(results[1].address, QStringLiteral("192.168.1.11"));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_STREQ(blocks[0].mac, "MAC-1");
}

// All kAttemptsPerAddress sends return 0, so device 0 is Refused, with a retry pause only between
// attempts (count minus one). Device 1 then takes .10 on the default accepting send, for
// kAttemptsPerAddress + 1 blocks in all.
TEST_F(BatchIpAllocatorTest, ARefusedBlockIsRetriedABoundedNumberOfTimes)
{
    results = QList<int>(BatchIpAllocator::kAttemptsPerAddress, 0);
    answers = {};
    const auto outcome = Run(QStringLiteral("192.168.1.10"), 2);
    EXPECT_EQ(outcome[0].outcome, Outcome::Refused);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("10.9.9.1"), GetText(3017)), 1);
    // The address stays free for the next device, which takes it without a question.
    EXPECT_EQ(outcome[1].outcome, Outcome::Assigned);
    EXPECT_EQ(outcome[1].address, QStringLiteral("192.168.1.10"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(blocks.size(), BatchIpAllocator::kAttemptsPerAddress + 1);
    EXPECT_EQ(pauses.count(BatchIpAllocator::kRetryPauseMs), BatchIpAllocator::kAttemptsPerAddress - 1);
}

// A retry that succeeds counts as Assigned and logs nothing.
TEST_F(BatchIpAllocatorTest, ARefusalFollowedByAcceptanceAssigns)
{
    results = {0, 1};
    const auto outcome = Run(QStringLiteral("192.168.1.10"), 1);
    EXPECT_EQ(outcome[0].outcome, Outcome::Assigned);
    EXPECT_EQ(blocks.size(), 2);
    EXPECT_TRUE(log.lines.isEmpty());
}

// From .254, devices get .254 and .255. Devices 3 and 4 each log their own current address as
// NoAddress, and .256 is never probed.
TEST_F(BatchIpAllocatorTest, TheLastOctetMayReach255ThenDevicesRunOutOfAddresses)
{
    answers = {true, true};
    const auto results = Run(QStringLiteral("192.168.1.254"), 4);
    EXPECT_EQ(results[0].address, QStringLiteral("192.168.1.254"));
    EXPECT_EQ(results[1].address, QStringLiteral("192.168.1.255"));
    EXPECT_EQ(results[2].outcome, Outcome::NoAddress);
    EXPECT_EQ(results[3].outcome, Outcome::NoAddress);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("10.9.9.3"), GetText(40087)), 1);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("10.9.9.4"), GetText(40087)), 1);
    EXPECT_FALSE(probed.contains(QStringLiteral("192.168.1.256")));
}

// The block is 164 bytes. A 40-character MAC keeps 31 characters plus a zero in its 32-byte field,
// and an 80-byte password keeps 63 in 64. An empty QString leaves dns empty.
TEST(BatchIpBlock, TextsAreCutToTheirFieldsAndEveryFieldStaysTerminated)
{
    const QString longMac(40, u'M');
    const std::string longPassword(80, 'p');
    const DeviceNetConfigBlock block =
        BatchIpAllocator::MakeBlock(longMac, QStringLiteral("192.168.100.200"), QStringLiteral("255.255.255.0"),
                                    QStringLiteral("192.168.100.1"), QString(), longPassword);
    EXPECT_EQ(sizeof block, 164u);
    EXPECT_EQ(QByteArray(block.mac, 32), QByteArray(31, 'M') + '\0'); // a full field still ends in zero
    EXPECT_STREQ(block.ip, "192.168.100.200");
    EXPECT_EQ(block.dns[0], '\0');
    EXPECT_EQ(strnlen(block.password, sizeof block.password), 63u);
    EXPECT_EQ(block.password[63], '\0');
}
