// The batch upgrade page, built for real and driven through its controls by
// id, over the test doubles of both device libraries.
#include "UpgradeTestSupport.h"

#include "batch/CLS_BatchUpdate.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/CLS_DlgModifyDevice.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using UpgradeTest::WaitFor;
using Id = CLS_BatchUpdate::Id;

namespace {

const QString kDefaultIp = QStringLiteral("192.168.1.2");

class BatchUpdatePageTest : public ::testing::Test {
protected:
    // Every test starts with an empty discovery engine, scripted prompts with no history, English
    // texts, fresh sort memory and a temporary user configuration folder. Each Logon returns 1
    // unless ids are queued.
    void SetUp() override
    {
        ASSERT_TRUE(devLink.Ready());
        ASSERT_TRUE(lanProbe.Ready());
        ASSERT_TRUE(config.isValid());
        // The old value is kept so that TearDown can restore it after the page is gone.
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        DiscoveryEngine::Instance().ResetForTest();
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
        ApplyLanguageChoice(kLanguageEnglish);
        ResetSortMemoryForTest();
        devLink.setResult("Logon", 1);
    }
    void TearDown() override
    {
        // The page is destroyed before the engine is reset and before the configuration folder is
        // restored.
        page.reset();
        DiscoveryEngine::Instance().ResetForTest();
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }
    void Add(const char* ip, const char* mac, const char* kernel = "V1.0 IPC", int type = 0)
    {
        DeviceSearchInfo info = DiscoveryTest::MakeInfo({ip, mac, type});
        // The field is cleared before the copy, so a shorter kernel text leaves none of the bytes
        // that MakeInfo wrote.
        std::memset(info.kernelVersion, 0, sizeof info.kernelVersion);
        DiscoveryTest::Put(info.kernelVersion, kernel);
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    void AddFleet(int count)
    {
        for (int i = 0; i < count; ++i) {
            ips.push_back(QStringLiteral("192.168.1.%1").arg(20 + i).toStdString());
            macs.push_back(QStringLiteral("00:11:22:33:44:%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
        }
        for (int i = 0; i < count; ++i) {
            Add(ips[static_cast<size_t>(i)].c_str(), macs[static_cast<size_t>(i)].c_str());
            // Queued ids are handed out in call order, so the first logon gets 101 and the second
            // gets 102.
            devLink.queueResult("Logon", 101 + i); // each device its own logon ID
        }
    }
    void Remember(const QString& start, const QString& defaultIp)
    {
        // Writes the Backup section into a newly created file at the path the page itself reports
        // for remembered addresses.
        IniFile file(CLS_BatchUpdate::RememberedAddressesPath());
        file.CreateEmpty();
        file.WriteString(QStringLiteral("Backup"), QStringLiteral("StartIPAddress"), start);
        file.WriteString(QStringLiteral("Backup"), QStringLiteral("DefaultIPAddress"), defaultIp);
    }
    void MakePage()
    {
        page = std::make_unique<CLS_BatchUpdate>();
        // Every address probe answers false.
        page->SetAddressProbe([](const QString&) { return false; });
        page->show();
        // Showing the page starts the logons. The wait lets them settle, and clearing the history
        // afterwards means LastNote sees only prompts raised by the test.
        ASSERT_TRUE(WaitFor([&] { return !page->IsWaitingForLogons(); }));
        Prompt::ClearHistory();
    }
    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), Id::kIdList); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    void Check(int row, bool on = true)
    {
        List()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    void CheckAll(int count)
    {
        for (int row = 0; row < count; ++row)
            Check(row);
    }
    template <class T> T* Control(int id) const { return FindControl<T>(page.get(), id); }
    void Click(int id) { Control<QAbstractButton>(id)->click(); }
    // Returns empty when nothing has been prompted, otherwise the text of the latest prompt.
    QString LastNote() const { return Prompt::History().empty() ? QString() : Prompt::History().back().text; }
    // Every task's logon state as logged in (the double reports nothing).
    void AllLoggedIn()
    {
        for (int row = 0; row < Rows(); ++row)
            page->Engine().SetRowLogonState(page->TaskOfRow(row), DEVLINK_LOGON_OK);
    }

    UpgradeTest::DevLinkDoubleControl devLink;
    DiscoveryTest::LanProbeDoubleControl lanProbe;
    DiscoveryTest::LogCapture log;
    QTemporaryDir config;
    QTemporaryDir files;
    QByteArray previousConfig;
    std::vector<std::string> ips, macs;
    std::unique_ptr<CLS_BatchUpdate> page;
};

TEST_F(BatchUpdatePageTest, ListsFoundDevicesWithTheirColumnsAndLogsInTheFirstRows)
{
    Add("192.168.1.20", "00:11:22:33:44:01", "V4.2 NVR");
    Add("192.168.1.21", "00:11:22:33:44:02", "V1.0 IPC");
    Add("192.168.1.22", "00:11:22:33:44:03", "ONVIF", 19);
    Add("192.168.1.21", "00:11:22:33:44:02", "ONVIF", 19); // answers our discovery too
    MakePage();
    // The ONVIF camera is listed; the device that answers both protocols
    // once, driven by ours.
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("192.168.1.22"));
    EXPECT_EQ(Cell(2, 3), QString()) << "what WS-Discovery tells is not the firmware";
    // The ONVIF-only row keeps the ONVIF protocol. The address that answered both protocols is
    // driven by ours.
    EXPECT_EQ(page->TaskOfRow(2)->protocol, ProtocolKind::Onvif);
    EXPECT_EQ(page->TaskOfRow(0)->protocol, ProtocolKind::Ours);
    EXPECT_EQ(List()->columnCount(), 14);
    EXPECT_EQ(List()->headerItem()->text(3), QStringLiteral("Kernel Version"));
    EXPECT_EQ(List()->headerItem()->text(5), QStringLiteral("Upgrade Progress"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Not logged in"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("V4.2 NVR"));
    EXPECT_EQ(Cell(0, 7), QStringLiteral("00:11:22:33:44:01"));
    EXPECT_EQ(Cell(0, 11), QStringLiteral("3000"));
    EXPECT_EQ(Cell(0, 12), QStringLiteral("6000"));
    // Two of the three rows are logged on through the library double.
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Logon")).size(), 2);
    // The counter shows ticked rows over listed rows, with a full-width colon after each label.
    EXPECT_EQ(Control<QLabel>(Id::kIdCounters)->text(), QStringLiteral("Selected Number\uFF1A0/Device Number\uFF1A3"));
}

// Login holds the rows logged in or ticked against the limit of 99 sessions,
// each row once: 60 logged in and 50 more ticked would make 110.
TEST_F(BatchUpdatePageTest, LoginLimitCountsRowsLoggedInOrTicked)
{
    struct Case {
        int loggedIn;    // rows 0.. logged in
        int tickedFirst; // first ticked row
        int tickedLast;  // last ticked row
        bool refused;
    };
    // Worked cases: 60 logged in plus rows 60..109 is 110, so it is refused. 60 plus rows 60..98
    // is 99, so it is allowed. Rows 0..98 ticked overlap the 60 logged in, which is still 99. Rows
    // 0..99 ticked alone is 100, so it is refused. 99 logged in with row 0 ticked stays at 99.
    const Case cases[] = {
        {60, 60, 109, true}, {60, 60, 98, false}, {60, 0, 98, false}, {0, 0, 99, true}, {99, 0, 0, false},
    };
    AddFleet(110);
    MakePage();
    ASSERT_EQ(Rows(), 110);
    for (const Case& c : cases) {
        // Each case sets every row afresh, so nothing carries over from the case before.
        for (int row = 0; row < Rows(); ++row) {
            page->Engine().SetRowLogonState(page->TaskOfRow(row),
                                            row < c.loggedIn ? DEVLINK_LOGON_OK : DEVLINK_LOGON_NONE);
            Check(row, row >= c.tickedFirst && row <= c.tickedLast);
        }
        Prompt::ClearHistory();
        const qsizetype logonsBefore = devLink.CallsOf(QStringLiteral("Logon")).size();
        Click(Id::kIdLogin);
        // Counts only the Logon calls made by this click.
        const qsizetype logons = devLink.CallsOf(QStringLiteral("Logon")).size() - logonsBefore;
        if (c.refused) {
            EXPECT_EQ(LastNote(), GetText(40097)) << c.loggedIn << "+" << c.tickedFirst << ".." << c.tickedLast;
            EXPECT_EQ(logons, 0);
        } else {
            EXPECT_TRUE(Prompt::History().empty()) << c.loggedIn << "+" << c.tickedFirst << ".." << c.tickedLast;
            // Each ticked row gets one Logon call, even when already logged in, so the 0..98 case
            // makes 99 calls.
            EXPECT_EQ(logons, c.tickedLast - c.tickedFirst + 1);
        }
    }
}

TEST_F(BatchUpdatePageTest, EveryInteractiveControlHasAnAccessibleName)
{
    MakePage();
    for (QWidget* control : page->findChildren<QWidget*>()) {
        // Only buttons, line edits and tree widgets are checked. A control without an accessible
        // name still passes if it shows a caption.
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
            !qobject_cast<QTreeWidget*>(control))
            continue;
        if (control->window() != page.get())
            continue; // the dialogs the page owns
        const QString name = control->accessibleName().isEmpty() ? CaptionOf(control) : control->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
    }
    // After the language switch and RefreshTexts, the accessible names follow their text ids.
    ApplyLanguageChoice(kLanguageChinese);
    page->RefreshTexts(0);
    EXPECT_EQ(List()->accessibleName(), GetText(46002));
    EXPECT_EQ(Control<QLineEdit>(Id::kIdPath)->accessibleName(), GetText(46003));
}

// Describes one start attempt: the rows to list and tick, the typed package path, the source, the
// logon state and the text expected in the last prompt.
struct StartCase {
    const char* name;
    int devices;
    int checked;
    const char* path;     // relative to the files folder; empty: none chosen
    bool folder;          // the folder source
    bool loggedIn;        // every device logged in
    unsigned refusalText; // 0: passes every check (and the question is asked)
};

class StartChecks : public BatchUpdatePageTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartChecks, RefuseOrAsk)
{
    const StartCase& c = GetParam();
    Remember(QStringLiteral("192.168.1.100"), kDefaultIp);
    AddFleet(c.devices);
    MakePage();
    if (c.loggedIn)
        AllLoggedIn();
    CheckAll(c.checked);
    if (c.folder)
        Control<QRadioButton>(Id::kIdFolder)->click();
    if (*c.path)
        Control<QLineEdit>(Id::kIdPath)->setText(files.filePath(QString::fromLatin1(c.path)));
    // The answer is used only when every check passes. In that case the confirmation 40083 is the
    // last prompt, and No keeps the engine idle.
    Prompt::QueueAnswer(false); // "No" to the confirmation
    Click(Id::kIdStart);
    ASSERT_FALSE(Prompt::History().empty()) << c.name;
    // Text 221 is compared with the full English sentence rather than looked up by id.
    if (c.refusalText == 221) {
        EXPECT_EQ(LastNote(),
                  QStringLiteral("Batch upgrade device number is not allowed to exceed16pcs, please select devices "
                                 "again for upgrade!"));
    } else if (c.refusalText) {
        EXPECT_EQ(LastNote(), GetText(c.refusalText)) << c.name;
    } else {
        EXPECT_EQ(LastNote(), GetText(40083)) << c.name;
    }
    // Whether the start is refused or declined, no run starts.
    EXPECT_FALSE(page->Engine().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Table, StartChecks,
                         ::testing::Values(StartCase{"seventeen rows", 17, 17, "a.box", false, true, 221},
                                           StartCase{"sixteen rows pass the limit", 16, 16, "a.box", false, true, 0},
                                           StartCase{"none checked", 3, 0, "a.box", false, true, 223},
                                           StartCase{"not logged in off the default IP", 2, 2, "a.box", false, false,
                                                     229},
                                           StartCase{"no path", 2, 2, "", false, true, 230},
                                           StartCase{"capital extension", 2, 2, "a.BOX", false, true, 231},
                                           StartCase{"other extension", 2, 2, "a.zip", false, true, 231},
                                           StartCase{"bin package", 2, 2, "a.bin", false, true, 0}),
                         [](const ::testing::TestParamInfo<StartCase>& entry) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // spaces become underscores.
                             QString name = QString::fromLatin1(entry.param.name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

TEST_F(BatchUpdatePageTest, NotLoggedInOnTheDefaultIpIsAccepted)
{
    Remember(QStringLiteral("192.168.1.100"), kDefaultIp);
    // The only device sits on the default IP, so being logged off is no reason to refuse it.
    Add("192.168.1.2", "00:11:22:33:44:01");
    MakePage();
    Check(0);
    Control<QLineEdit>(Id::kIdPath)->setText(files.filePath(QStringLiteral("a.box")));
    Prompt::QueueAnswer(false);
    Click(Id::kIdStart);
    EXPECT_EQ(LastNote(), GetText(40083));
}

TEST_F(BatchUpdatePageTest, StartChecksAgainstTheTypedDefaultIpButMovesByTheRememberedOne)
{
    Remember(QStringLiteral("192.168.1.100"), QStringLiteral("192.168.1.9"));
    Add("192.168.1.2", "00:11:22:33:44:01");
    MakePage();
    Check(0);
    Control<QLineEdit>(Id::kIdPath)
        ->setText(UpgradeTest::WriteUpgradeFile(files.filePath(QStringLiteral("a.box")), false));
    Click(Id::kIdStart);
    EXPECT_EQ(LastNote(), GetText(229)); // not logged in and not on 192.168.1.9
    // Only the edit changes. Setup is not clicked, so the remembered value stays 192.168.1.9.
    Control<CIpAddressEdit>(Id::kIdDefaultIp)->setText(kDefaultIp);
    Prompt::QueueAnswer(true);
    Click(Id::kIdStart);
    EXPECT_EQ(LastNote(), GetText(40083));
    // The move compares with the remembered 192.168.1.9: the device is
    // upgraded in place, and being logged off, fails at once.
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("ChangeIP")).isEmpty());
    EXPECT_EQ(page->TaskOfRow(0)->state, UpgradeTask::kFailed);
}

TEST_F(BatchUpdatePageTest, AFolderOfMixedFilesGivesEachDeviceItsFiles)
{
    Remember(QStringLiteral("192.168.1.100"), kDefaultIp);
    AddFleet(2);
    MakePage();
    AllLoggedIn();
    CheckAll(2);
    QDir folder(files.path());
    // The folder holds one package, an empty text file and a subfolder. The subfolder is not taken
    // as a file.
    UpgradeTest::WriteUpgradeFile(folder.filePath(QStringLiteral("system.box")), false);
    QFile text(folder.filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub")));
    Control<QRadioButton>(Id::kIdFolder)->click();
    // Browse takes the queued answer as the chosen folder.
    Prompt::QueueAnswer(files.path());
    Click(Id::kIdBrowse);
    EXPECT_EQ(Control<QLineEdit>(Id::kIdPath)->text(), files.path());
    Prompt::QueueAnswer(true);
    Click(Id::kIdStart);
    for (int row = 0; row < 2; ++row) {
        UpgradeTask* task = page->TaskOfRow(row);
        EXPECT_EQ(task->fromFolder, 1);
        // Two files: one is being upgraded, the other waits.
        ASSERT_EQ(task->files.size(), 1);
        // The text file refused at once, or the package on its way.
        EXPECT_EQ(task->state,
                  task->files.first().endsWith(QLatin1String(".box")) ? UpgradeTask::kFailed : UpgradeTask::kUpgrading);
    }
    // The text file ends the device's run with "Upgrade Failed" when its turn
    // comes, whichever order the folder lists them in.
    UpgradeTask* task = page->TaskOfRow(0);
    if (task->state == UpgradeTask::kUpgrading) {
        // Finishes the package, then drops and restores the session so the run moves on to the
        // waiting file.
        ASSERT_EQ(devLink.fireUpgradeDone(task->logonId, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return task->state == UpgradeTask::kFileDone; }));
        page->Engine().OnConnectionLost(task->logonId);
        page->Engine().OnLogonState(task->logonId, DEVLINK_LOGON_OK);
    }
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    EXPECT_EQ(Cell(0, 5), QStringLiteral("Upgrade Failed"));
}

TEST_F(BatchUpdatePageTest, DvrNvrChecksOnlyItsRows)
{
    Add("192.168.1.20", "00:11:22:33:44:01", "V4.2 NVR");
    Add("192.168.1.21", "00:11:22:33:44:02", "V1.0 IPC");
    Add("192.168.1.22", "00:11:22:33:44:03", "V3.1 DVR");
    MakePage();
    // DvrNvr ticks the rows whose kernel text names NVR or DVR and leaves the IPC row.
    Click(Id::kIdDvrNvr);
    EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(List()->topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_FALSE(Control<QCheckBox>(Id::kIdSelectAll)->isChecked());
    // NvsIpc ticks the remaining row, and with every row ticked SelectAll turns on.
    Click(Id::kIdNvsIpc);
    EXPECT_TRUE(Control<QCheckBox>(Id::kIdSelectAll)->isChecked());
    // Unticking the NVR row clears DvrNvr and SelectAll but leaves NvsIpc, whose row is still
    // ticked.
    Check(0, false);
    EXPECT_FALSE(Control<QCheckBox>(Id::kIdDvrNvr)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(Id::kIdSelectAll)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(Id::kIdNvsIpc)->isChecked());
    EXPECT_EQ(Control<QLabel>(Id::kIdCounters)->text(), QStringLiteral("Selected Number\uFF1A2/Device Number\uFF1A3"));
}

TEST_F(BatchUpdatePageTest, SetupIsRememberedForTheNextShow)
{
    MakePage();
    Click(Id::kIdSetup);
    EXPECT_EQ(LastNote(), GetText(220)); // a blank start address
    Control<CIpAddressEdit>(Id::kIdStartIp)->setText(QStringLiteral("192.168.1.100"));
    Control<CIpAddressEdit>(Id::kIdDefaultIp)->setText(kDefaultIp);
    // With both addresses filled, this second Setup stores them.
    Click(Id::kIdSetup);
    page->hide();
    // The edits are cleared while the page is hidden, and showing it again refills both from the
    // stored setup.
    Control<CIpAddressEdit>(Id::kIdStartIp)->clear();
    Control<CIpAddressEdit>(Id::kIdDefaultIp)->clear();
    page->show();
    EXPECT_EQ(Control<CIpAddressEdit>(Id::kIdStartIp)->text(), QStringLiteral("192.168.1.100"));
    EXPECT_EQ(Control<CIpAddressEdit>(Id::kIdDefaultIp)->text(), kDefaultIp);
    EXPECT_EQ(page->DefaultIp(), kDefaultIp);
}

TEST_F(BatchUpdatePageTest, EnterOpensTheModifyDialogForTheSelectedRow)
{
    AddFleet(3);
    MakePage();
    List()->topLevelItem(1)->setSelected(true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &enter);
    ASSERT_TRUE(page->ModifyDialog()->isVisible());
    EXPECT_EQ(page->ModifyDialog()->Task().ip, QStringLiteral("192.168.1.21"));
    EXPECT_EQ(page->ModifyDialog()->Task().mac, QStringLiteral("00:11:22:33:44:01"));
    // Closes the dialog as rejected before the page is destroyed.
    page->ModifyDialog()->done(QDialog::Rejected);
}

TEST_F(BatchUpdatePageTest, RunInProgressAndFinishedRowsWithColours)
{
    Remember(QStringLiteral("192.168.1.100"), kDefaultIp);
    AddFleet(3);
    MakePage();
    AllLoggedIn();
    CheckAll(3);
    Control<QLineEdit>(Id::kIdPath)
        ->setText(UpgradeTest::WriteUpgradeFile(files.filePath(QStringLiteral("a.box")), true));
    // Every progress query answers 42, which column 5 shows as 42%.
    devLink.setResult("GetUpgradePercent", 42);
    Prompt::QueueAnswer(true);
    Click(Id::kIdStart);
    EXPECT_TRUE(page->ProgressDialog()->isVisible());
    EXPECT_EQ(Cell(0, 5), QStringLiteral("42%"));
    EXPECT_EQ(Cell(0, 6), QStringLiteral("0"));
    const int first = page->TaskOfRow(0)->logonId;
    // An upgrade-done report of 0 for the first row's logon id ends that row's run.
    ASSERT_EQ(devLink.fireUpgradeDone(first, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return page->TaskOfRow(0)->finished != 0; }));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("All upgrade complete."));
    // A lost connection fails the row at once. The expected colour 0xC62828 is 198, 40, 40.
    page->Engine().OnConnectionLost(page->TaskOfRow(1)->logonId);
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Upgrade Failed"));
    EXPECT_EQ(UpgradeEngine::CellColour(5, *page->TaskOfRow(1), 0), 0xC62828u);
    // Stopping leaves the third row logged off with an empty progress cell.
    page->Engine().Stop();
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Not logged in"));
    EXPECT_TRUE(Cell(2, 5).isEmpty());
}

TEST_F(BatchUpdatePageTest, DevicesAddedByHandAreListedOnceAndLoggedIn)
{
    MakePage();
    // Devices added by hand log on with id 9.
    devLink.setResult("Logon", 9);
    for (int i = 0; i < 2; ++i) {
        auto task = std::make_unique<UpgradeTask>();
        task->ip = QStringLiteral("192.168.1.77");
        task->port = 3001;
        // Adding the same address and port twice yields a single row.
        page->OnDeviceAdded(std::move(task));
    }
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("192.168.1.77"));
    EXPECT_EQ(page->TaskOfRow(0)->logonId, 9);
    EXPECT_EQ(page->TaskOfRow(0)->sharedCopy, 0);
    EXPECT_TRUE(devLink.CallsOf(QStringLiteral("Logon")).last().endsWith(QStringLiteral(",3001)")));
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("SetDevConfig")).first(), QStringLiteral("SetDevConfig(-1,49,0,null,0)"));
    Check(0);
    // Delete removes the ticked row.
    Click(Id::kIdDelete);
    EXPECT_EQ(Rows(), 0);
}

} // namespace
