// Network changes from the search page: every refusal and the library calls
// of the success paths, against the test double of the discovery library.
#include "SearchPageFixture.h"
#include "common/CIpAddressEdit.h"
#include "devices/CredentialStore.h"
#include "discovery/BatchIpAllocator.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>

#include <cstring>

namespace {

// Builds on SearchPageFixture: answers are added to the engine, the page is made from them, and
// the test double records each library call.
class NetworkChangesTest : public SearchPageFixture {
protected:
    // Three devices; fields filled from row 0 (192.168.1.21, MAC-A).
    void MakeFleet()
    {
        Add({"192.168.1.21", "MAC-A"});
        Add({"192.168.1.22", "MAC-B"});
        Add({"192.168.1.23", "MAC-C"});
        // The page is built after the three answers, so it lists all three.
        MakePage();
        // The calls made while the page was built are cleared, so each test sees only the calls it
        // causes.
        lanProbe.reset();
        log.lines.clear();
    }
    void Click(int id) { FindControl<QPushButton>(page.get(), id)->click(); }
    // Returns the text of every prompt shown since the history was last cleared.
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& asked : Prompt::History())
            texts << asked.text;
        return texts;
    }
    // The confirmation of a change: the question, the count and each device.
    static QString Confirmation(unsigned question, const QStringList& devices)
    {
        return GetText(question) + u'\n' + GetText(4619) + QString::number(devices.size()) + u'\n' +
               devices.join(u'\n');
    }
    void SetPorts(const QString& service, const QString& client, const QString& http)
    {
        Edit(1021)->setText(service);
        Edit(1022)->setText(client);
        Edit(1023)->setText(http);
        // The history is cleared after the fields are filled, so only the prompts of the next
        // click are counted.
        Prompt::ClearHistory();
    }
};

} // namespace

// With no row ticked, or with two rows ticked, the port change stops with a warning and makes no
// library call.
TEST_F(NetworkChangesTest, ModifyPortRefusesWithoutExactlyOneCheckedRow)
{
    MakeFleet();
    Click(1032);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Please check device!")});
    EXPECT_EQ(Prompt::History()[0].caption, GetText(40032));
    Check(0);
    Check(1);
    Prompt::ClearHistory();
    Click(1032);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Allow max select one device")});
    EXPECT_TRUE(lanProbe.Calls().isEmpty());
}

// Service and client ports pass from 1000 to 45000 and HTTP ports from 80 to 65535; the fields are
// checked in the order service, client, HTTP.
TEST_F(NetworkChangesTest, ModifyPortChecksEachRangeInTurn)
{
    MakeFleet();
    Check(0);
    // Each warning is the field's name text followed by its range text.
    const QString service = GetText(3007) + GetText(217);
    const QString client = GetText(3008) + GetText(217);
    const QString http = GetText(3010) + GetText(289);
    struct Case {
        const char* service;
        const char* client;
        const char* http;
        QString message; // empty: passes to the question
        bool logged;
    };
    const Case cases[] = {
        {"999", "6000", "80", service, true},
        {"45001", "6000", "80", service, true},
        {"", "6000", "80", service, true},
        {"3000", "999", "80", client, true},
        {"3000", "45001", "80", client, true},
        {"3000", "6000", "79", http, false},
        {"3000", "6000", "65536", http, false},
        {"1000", "45000", "80", QString(), false},
        {"45000", "1000", "65535", QString(), false},
    };
    for (const Case& c : cases) {
        SetPorts(QString::fromLatin1(c.service), QString::fromLatin1(c.client), QString::fromLatin1(c.http));
        log.lines.clear();
        Click(1032);
        // Each click shows exactly one prompt, either a warning or the question.
        ASSERT_EQ(Prompt::History().size(), 1u) << c.service << "/" << c.client << "/" << c.http;
        if (c.message.isEmpty()) {
            EXPECT_EQ(Prompt::History()[0].kind, QStringLiteral("question"));
            EXPECT_EQ(Prompt::History()[0].text, Confirmation(290, {"192.168.1.21 (MAC-A)"}));
        } else {
            EXPECT_EQ(Prompt::History()[0].text, c.message);
            EXPECT_EQ(Prompt::History()[0].icon, QMessageBox::Warning);
        }
        // A bad service or client port is also logged as a failure for the device; a bad HTTP port
        // is not.
        EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.21"), GetText(3016)), c.logged ? 1 : 0);
    }
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("ChangePort")).isEmpty()); // every question was cancelled
}

// After the question is confirmed, ChangePort gets the MAC and the three ports, and two success
// lines are logged.
TEST_F(NetworkChangesTest, ModifyPortCallsTheLibraryAfterConfirmation)
{
    MakeFleet();
    Check(0);
    SetPorts(QStringLiteral("3100"), QStringLiteral("6100"), QStringLiteral("8080"));
    Prompt::QueueAnswer(true);
    Click(1032);
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ChangePort")),
              QStringList{QStringLiteral("ChangePort(MAC-A,3100,6100,8080)")});
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.21"), GetText(3016)), 1);
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.21"), GetText(291)), 1);

    // Makes the double's ChangePort fail, so the same click now logs a failure and no success.
    lanProbe.setResult("ChangePort", -1);
    log.lines.clear();
    Prompt::QueueAnswer(true);
    Click(1032);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.21"), GetText(3016)), 1);
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.21"), GetText(3016)), 0);
}

// With no MAC, no prompt is shown; the failure is only logged.
TEST_F(NetworkChangesTest, ModifyPortWithoutAMacIsLoggedOnly)
{
    MakeFleet();
    Check(0);
    Edit(1020)->clear();
    Click(1032);
    EXPECT_TRUE(Prompt::History().empty());
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.21"), GetText(3016)), 1);
}

// With no row ticked, a warning is shown; with a row ticked but no answer queued, only the
// cancelled confirmation appears.
TEST_F(NetworkChangesTest, BatchModifyIpRefusals)
{
    MakeFleet();
    Click(1034);
    EXPECT_EQ(Texts(), QStringList{GetText(294)});

    Check(0);
    Prompt::ClearHistory();
    Click(1034); // the question is cancelled
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].text, Confirmation(40100, {"192.168.1.21 (MAC-A)"}));
    EXPECT_EQ(Prompt::History()[0].caption, GetText(226));

    // With the field emptied and the batch confirmed, a failure is logged with an empty name.
    Edit(1010)->clear();
    Prompt::QueueAnswer(true);
    Click(1034);
    EXPECT_EQ(log.Count("FAIL", QString(), GetText(3017)), 1);

    const std::pair<const char*, const char*> bad[] = {
        {"192.168.1.50", "192.168.2.1"}, // gateway in another subnet
        {"192.168.1", "192.168.1.1"},    // not an address
        {"0.0.0.0", "0.0.0.0"},          // no address a device can take
    };
    // Fills the field back in so that only the begin address and the gateway vary in the loop.
    Edit(1010)->setText(QStringLiteral("192.168.1.21"));
    for (const auto& [begin, gateway] : bad) {
        Edit(1012)->setText(QString::fromLatin1(begin));
        Edit(1025)->setText(QString::fromLatin1(gateway));
        log.lines.clear();
        Prompt::ClearHistory();
        Prompt::QueueAnswer(true);
        Click(1034);
        // In each bad case the batch is confirmed first and then refused with a warning.
        EXPECT_EQ(Texts(), (QStringList{Confirmation(40100, {"192.168.1.21 (MAC-A)"}), GetText(218)})) << begin;
        EXPECT_EQ(log.Count("FAIL", QString(), GetText(3017)), 1) << begin;
    }
    // None of the refused batches sends a configuration.
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("SetDevConfig")).isEmpty());
}

TEST_F(NetworkChangesTest, BatchModifyIpGivesCheckedDevicesConsecutiveFreeAddresses)
{
    MakeFleet();
    // Typed into the main window while the page is shown: counts at once.
    const DeviceCredential before = CredentialStore::Instance().Default();
    CredentialStore::Instance().SetDefault({QStringLiteral("Admin"), SecretText::FromUtf8("5678")});
    QStringList probed;
    // The probe replaces the real address check; it records each address asked and reports .51 as
    // taken.
    page->SetAddressProbe([&probed](const QString& address) {
        probed << address;
        return address == QStringLiteral("192.168.1.51"); // somebody answers ARP there
    });
    for (int row = 0; row < 3; ++row)
        Check(row);
    Edit(1012)->setText(QStringLiteral("192.168.1.50"));
    Edit(1026)->setText(QStringLiteral("192.168.1.1"));
    // The start address .50 is free and needs no question; .51 is taken, so .52 and .53 are each
    // offered in a question that these answers confirm.
    Prompt::QueueAnswer(true); // confirm the batch
    Prompt::QueueAnswer(true); // .52 for the second device
    Prompt::QueueAnswer(true); // .53 for the third
    Click(1034);
    EXPECT_EQ(
        Texts(),
        (QStringList{Confirmation(40100, {"192.168.1.21 (MAC-A)", "192.168.1.22 (MAC-B)", "192.168.1.23 (MAC-C)"}),
                     GetText(293) + QStringLiteral("192.168.1.52,") + GetText(1067),
                     GetText(293) + QStringLiteral("192.168.1.53,") + GetText(1067)}));
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("SetDevConfig")),
              (QStringList{"SetDevConfig(0,MAC-A,192.168.1.50,164)", "SetDevConfig(0,MAC-B,192.168.1.52,164)",
                           "SetDevConfig(0,MAC-C,192.168.1.53,164)"}));
    // The addresses are probed in order, including the taken .51.
    EXPECT_EQ(probed, (QStringList{"192.168.1.50", "192.168.1.51", "192.168.1.52", "192.168.1.53"}));
    // A line per device as it goes, one for the whole batch at the end, and no box per device.
    const std::pair<const char*, const char*> moved[] = {
        {"192.168.1.21", "192.168.1.50"}, {"192.168.1.22", "192.168.1.52"}, {"192.168.1.23", "192.168.1.53"}};
    for (const auto& [from, to] : moved)
        EXPECT_EQ(
            log.Count("MSG", QString::fromLatin1(from), GetText(3017) + u' ' + GetText(4615) + QString::fromLatin1(to)),
            1)
            << from;
    EXPECT_EQ(log.Count("SUCC", QString(), GetText(3017) + u' ' + GetText(4616) + QStringLiteral("3/3")), 1);
    EXPECT_TRUE(log.lines.last().contains(GetText(4616)));
    // Zero-initialised, so the first delivery carries result 0, which is logged as a success.
    OperationResultInfo answer{};
    answer.command = LANPROBE_OP_SET_CONFIG;
    std::strcpy(answer.ip, "192.168.1.50");
    lanProbe.deliver(0, &answer);
    answer.result = 5; // failed
    std::strcpy(answer.ip, "192.168.1.52");
    lanProbe.deliver(0, &answer);
    answer.result = 2; // not authorised: the proof of a wrong password
    std::strcpy(answer.ip, "192.168.1.53");
    lanProbe.deliver(0, &answer);
    // Lets any work queued by the three deliveries run before the log is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompt::History().size(), 3u); // the three questions only
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.50"), GetText(3017) + u' ' + GetText(254)), 1);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.52"), GetText(3017) + u' ' + GetText(1043)), 1);
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.53"),
                        GetText(3017) + u' ' + QStringLiteral("Wrong user name or password")),
              1);
    DeviceNetConfigBlock block{};
    // The double keeps the last block sent; its mask, gateway, DNS and the default password are
    // checked.
    ASSERT_EQ(lanProbe.lastConfigBlock(&block), 1);
    EXPECT_STREQ(block.mask, "255.255.255.0");
    EXPECT_STREQ(block.gateway, "192.168.1.1");
    EXPECT_STREQ(block.dns, "192.168.1.1");
    EXPECT_STREQ(block.password, "5678");
    CredentialStore::Instance().SetDefault(before);
}

// Each queued 0 refuses one attempt for the first device, so it is given up after
// kAttemptsPerAddress tries; the queue is then empty and the second device takes .60 with one
// call.
TEST_F(NetworkChangesTest, BatchModifyIpGivesUpARefusingDeviceAfterItsRetries)
{
    MakeFleet();
    Check(0);
    Check(1);
    Edit(1012)->setText(QStringLiteral("192.168.1.60"));
    for (int i = 0; i < BatchIpAllocator::kAttemptsPerAddress; ++i)
        lanProbe.queueResult("SetDevConfig", 0);
    Prompt::QueueAnswer(true);
    Click(1034);
    const QStringList calls = lanProbe.CallsOf(QStringLiteral("SetDevConfig"));
    ASSERT_EQ(calls.size(), BatchIpAllocator::kAttemptsPerAddress + 1);
    EXPECT_EQ(calls.count(QStringLiteral("SetDevConfig(0,MAC-A,192.168.1.60,164)")),
              BatchIpAllocator::kAttemptsPerAddress);
    EXPECT_EQ(calls.last(), QStringLiteral("SetDevConfig(0,MAC-B,192.168.1.60,164)"));
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.21"), GetText(3017)), 1);
    // The batch summary counts 1 of the 2 devices as done.
    EXPECT_EQ(log.Count("FAIL", QString(), GetText(3017) + u' ' + GetText(4616) + QStringLiteral("1/2")), 1);
}

// Each device's block carries its own password where it has one; a password
// the block cannot hold whole stops the batch before any device is sent one.
TEST_F(NetworkChangesTest, BatchModifyIpProvesEachDeviceWithItsOwnPasswordAndRefusesOneTooLong)
{
    MakeFleet();
    CredentialStore& store = CredentialStore::Instance();
    // Clears the per-device passwords even when an assertion ends the test early.
    const auto forget = qScopeGuard([&] { store.ForgetAllOwn(); });
    store.SetOwn(QStringLiteral("192.168.1.22"), {QStringLiteral("Admin"), SecretText::FromUtf8("own-pass")});
    Check(1);
    Edit(1012)->setText(QStringLiteral("192.168.1.60"));
    Prompt::QueueAnswer(true);
    Click(1034);
    DeviceNetConfigBlock block{};
    ASSERT_EQ(lanProbe.lastConfigBlock(&block), 1);
    EXPECT_STREQ(block.mac, "MAC-B");
    EXPECT_STREQ(block.password, "own-pass");

    lanProbe.reset();
    // A password of 64 characters is already too long; row 1 is still ticked, yet no device is
    // sent a block.
    store.SetOwn(QStringLiteral("192.168.1.21"), {QStringLiteral("Admin"), SecretText::FromUtf8(std::string(64, 'p'))});
    Check(0);
    Prompt::QueueAnswer(true);
    Click(1034);
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("SetDevConfig")).isEmpty());
    EXPECT_EQ(Prompt::LastText(), GetText(47005));
}

// Two ticked rows are refused; with one ticked row, that device is asked about; with none, the
// highlighted row is used.
TEST_F(NetworkChangesTest, RebootAsksThenRebootsTheDeviceInTheFields)
{
    MakeFleet();
    Check(0);
    Check(1);
    Click(1035);
    EXPECT_EQ(Texts(), QStringList{GetText(40091)});
    Check(1, false); // the last ticked row is the device, whichever row was touched last
    Prompt::ClearHistory();
    Click(1035); // cancelled
    EXPECT_EQ(Texts(), QStringList{Confirmation(40092, {"192.168.1.21 (MAC-A)"})});
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("RebootServer")).isEmpty());
    Check(0, false); // none checked: the highlighted row
    // Highlights row 2 while no row is ticked.
    List()->setCurrentItem(List()->topLevelItem(2));
    Prompt::ClearHistory();
    Prompt::QueueAnswer(true);
    Click(1035);
    EXPECT_EQ(Texts(), QStringList{Confirmation(40092, {"192.168.1.23 (MAC-C)"})});
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("RebootServer")), QStringList{QStringLiteral("RebootServer(MAC-C)")});
}

// Tick one row, click another, press a button: the ticked device changes,
// and the question names it, not the clicked one.
TEST_F(NetworkChangesTest, ButtonsActOnTheTickedRowNotTheClickedOne)
{
    // Row 1 is ticked and row 2 is then highlighted; the fields keep showing row 1's MAC and the
    // port typed for it.
    MakeFleet();
    Check(1);
    SetPorts(QStringLiteral("3100"), QStringLiteral("6100"), QStringLiteral("8080"));
    List()->setCurrentItem(List()->topLevelItem(2));
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("MAC-B"));
    EXPECT_EQ(Edit(1021)->text(), QStringLiteral("3100")); // typed values stay with their device
    Prompt::QueueAnswer(true);
    Click(1032);
    EXPECT_EQ(Texts(), QStringList{Confirmation(290, {"192.168.1.22 (MAC-B)"})});
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ChangePort")),
              QStringList{QStringLiteral("ChangePort(MAC-B,3100,6100,8080)")});

    Prompt::ClearHistory();
    Click(1035); // reboot, cancelled
    EXPECT_EQ(Texts(), QStringList{Confirmation(40092, {"192.168.1.22 (MAC-B)"})});
}

// A batch names every ticked device; past ten they go to the details.
TEST_F(NetworkChangesTest, LongBatchListsItsDevicesInTheDetails)
{
    // Twelve devices, .30 to .41, with MAC-0 to MAC-11.
    for (int i = 0; i < 12; ++i)
        Add({QStringLiteral("192.168.1.%1").arg(30 + i).toLatin1().constData(),
             QStringLiteral("MAC-%1").arg(i).toLatin1().constData()});
    MakePage();
    Box(1106)->click(); // select all
    // After all rows are selected, the fields show the first row.
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("MAC-0"));
    Click(1034); // cancelled
    ASSERT_EQ(Prompt::History().size(), 1u);
    const Prompt::Asked& asked = Prompt::History()[0];
    // With more than ten devices the text ends with the count 12, and the device lines go to the
    // details instead.
    EXPECT_EQ(asked.text, GetText(40100) + u'\n' + GetText(4619) + QStringLiteral("12"));
    const QStringList details = asked.details.split(u'\n');
    ASSERT_EQ(details.size(), 12);
    EXPECT_EQ(details.first(), QStringLiteral("192.168.1.30 (MAC-0)"));
    EXPECT_EQ(details.last(), QStringLiteral("192.168.1.41 (MAC-11)"));
}

// Two ticked rows are refused; an empty code and a code of 65 characters are refused with the same
// warning, and a code of 64 characters is sent.
TEST_F(NetworkChangesTest, PasswordRecoveryChecksTheCode)
{
    MakeFleet();
    Check(0);
    Check(2);
    Edit(1109)->setText(QStringLiteral("code"));
    Click(1110);
    EXPECT_EQ(Texts(), QStringList{GetText(40091)});
    Check(2, false);
    for (const QString& bad : {QString(), QString(65, u'7')}) {
        Prompt::ClearHistory();
        Edit(1109)->setText(bad);
        Click(1110);
        EXPECT_EQ(Texts(), QStringList{GetText(219)}) << bad.size();
    }
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("ResetPassword")).isEmpty());
    List()->setCurrentItem(List()->topLevelItem(0)); // the fields follow the highlighted row
    const QString code(64, u'7');
    Edit(1109)->setText(code);
    Click(1110);
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ResetPassword")),
              QStringList{QStringLiteral("ResetPassword(MAC-A,%1,)").arg(code)});

    LanProbe().ResetPassword = nullptr; // a library without the entry point
    // Clears the recorded calls so that an empty list shows the click made no call at all.
    lanProbe.reset();
    Click(1110);
    EXPECT_TRUE(lanProbe.Calls().isEmpty());
}

TEST_F(NetworkChangesTest, CrossSegmentRangeFollowsTheStartAndReachesTheEngine)
{
    MakeFleet();
    QList<int> pauses;
    // Pauses are recorded instead of waited out, and the settle time is offset by 234 so the
    // recorded value can be recognised.
    page->SetPause([&pauses](int ms) { pauses << ms; });
    page->SetCrossSegmentSettleMs(CLS_LanProbe::kRefreshDelayMs + 234);
    auto* start = FindControl<CIpAddressEdit>(page.get(), 1147);
    auto* end = FindControl<CIpAddressEdit>(page.get(), 1148);
    // The end field is disabled and follows the start: a start of .1 makes the end .255.
    EXPECT_FALSE(end->isEnabled());
    start->setText(QStringLiteral("192.168.5.1"));
    EXPECT_EQ(end->text(), QStringLiteral("192.168.5.255"));
    Click(1121);
    // The range reaches the engine as octets 192, 168 and 5, with first value 1 and end value 255.
    const CrossSegmentRange range = DiscoveryEngine::Instance().CurrentRange();
    EXPECT_EQ(range.zero, 0);
    EXPECT_EQ(range.firstValue, 1);
    EXPECT_EQ(range.octet3, 5);
    EXPECT_EQ(range.octet2, 168);
    EXPECT_EQ(range.octet1, 192);
    EXPECT_EQ(range.endValue, 255);
    // Applying the range empties the list, leaves a refresh pending and calls SetNetInterface
    // twice.
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(page->IsRefreshPending());
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("SetNetInterface")).size(), 2);

    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.5.1-255"), GetText(4610)), 1);
    ASSERT_FALSE(pauses.isEmpty());
    EXPECT_EQ(pauses.first(), CLS_LanProbe::kRefreshDelayMs + 234); // waited with the window answering

    // A start whose last octet is 255 is refused with a warning, and the warning follows the
    // current language.
    start->setText(QStringLiteral("192.168.7.255"));
    Click(1121);
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].text, QStringLiteral("Range out of limits"));
    EXPECT_EQ(Prompt::History()[0].caption, GetText(284));
    EXPECT_EQ(Prompt::History()[0].icon, QMessageBox::Warning);
    ApplyLanguageChoice(kLanguageChinese);
    Click(1121);
    EXPECT_EQ(Prompt::History().back().text, QStringLiteral("范围超限"));
    // Switches back to English for the tests that follow; the refused start did not change the
    // engine's range.
    ApplyLanguageChoice(kLanguageEnglish);
    EXPECT_EQ(DiscoveryEngine::Instance().CurrentRange().octet3, 5); // unchanged
}
