// The disk sub-page against simulated recorders through the real library:
// the disk list, a format followed to its end, a failing format, the checks
// before a format, and a device that dies while it formats.
#include "SubPagesTestSupport.h"
#include "params/CLS_FormatDisk.h"
#include "params/DiskRules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <unistd.h>

using namespace SubPagesTest;
using Page = CLS_FormatDisk;

namespace {

class DiskPage : public Fixture {
protected:
    // The logon is copied into the fixture, and the page is given that copy's address. The page is
    // registered with Routing::Instance(), and showing it fills the list. The progress watcher is
    // connected last.
    void Open(const DeviceLogonRecord& logon)
    {
        record = logon;
        page = std::make_unique<Page>(nullptr);
        Routing::Instance().Add(page.get());
        page->SetDeviceSession(&record);
        page->SetDeviceMac(QString::fromLatin1(kMac));
        page->show(); // the list is filled when the page is shown
        connect();
    }
    void connect()
    {
        // Keeps the highest progress seen, since the bar is hidden when the format ends; -1 means
        // no value yet.
        QObject::connect(Bar(), &QProgressBar::valueChanged, [this](int value) { highest = std::max(highest, value); });
    }
    void TearDown() override
    {
        // Routing is cleared before the page is destroyed. A simulator this test started is killed
        // if it is still running.
        Routing::Instance().Clear();
        page.reset();
        Fixture::TearDown();
        if (devsim.state() != QProcess::NotRunning) {
            devsim.kill();
            devsim.waitForFinished(5000);
        }
    }
    QTreeWidget* List() { return Control<QTreeWidget>(page.get(), Page::kLstDisks); }
    QProgressBar* Bar() { return Control<QProgressBar>(page.get(), Page::kPrgFormat); }
    QPushButton* Button() { return Control<QPushButton>(page.get(), Page::kBtnFormat); }
    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            texts << List()->topLevelItem(row)->text(column);
        return texts;
    }
    // Ticks every row whose first column equals the name.
    void Tick(const QString& name)
    {
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            if (List()->topLevelItem(row)->text(0) == name)
                List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    // A format is over once the button is enabled again and the bar is hidden.
    bool Done() { return Button()->isEnabled() && !Bar()->isVisible(); }
    // The confirmation as "caption|text": the disk, the question, and the device.
    QString Question(const char* disk) const
    {
        // The caption is text 40032. The body is "disk: " and text 2051, then a line of text 4619
        // followed by 1, then the device's ip with the MAC in brackets.
        return GetText(40032) + u'|' + QString::fromLatin1(disk) + QStringLiteral(": ") + GetText(2051) + u'\n' +
               GetText(4619) + QStringLiteral("1\n") + QString::fromLatin1(record.ip) + QStringLiteral(" (") +
               QString::fromLatin1(kMac) + u')';
    }
    static constexpr const char* kMac = "02:00:00:00:0d:15";

    MediaFleet fleet;
    DeviceLogonRecord record{};
    std::unique_ptr<Page> page;
    int highest = -1;
    QProcess devsim;
};

} // namespace

TEST_F(DiskPage, ListsEachDiskWithItsTexts)
{
    Open(Login(fleet.Add("NVR-379")));
    // Columns: 0 name, 1 size, 2 used, 3 free, 4 status, 5 purpose.
    EXPECT_EQ(Column(0), (QStringList{"SATA1", "SATA2", "SATA9", "SATA10", "USB1", "VD1", "IPSAN1", "IPSAN2"}));
    EXPECT_EQ(List()->topLevelItem(0)->text(1), QStringLiteral("2048.000(G)"));
    EXPECT_EQ(List()->topLevelItem(1)->text(2), QStringLiteral("--")); // unformatted SATA
    EXPECT_EQ(List()->topLevelItem(1)->text(3), QStringLiteral("--"));
    EXPECT_EQ(List()->topLevelItem(0)->text(4), GetText(2035));
    EXPECT_EQ(List()->topLevelItem(1)->text(4), GetText(2033));
    EXPECT_EQ(List()->topLevelItem(4)->text(5), GetText(2038));
    EXPECT_EQ(List()->headerItem()->text(5), GetText(2046));
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_TRUE(Button()->isVisible());

    // Chinese texts on the next show.
    ApplyLanguageChoice(kLanguageChinese);
    // The new language shows only on the next show, hence hide then show.
    page->hide();
    page->show();
    EXPECT_EQ(List()->topLevelItem(1)->text(4), GetText(2033));
    EXPECT_EQ(List()->headerItem()->text(0), GetText(2041));
    EXPECT_EQ(UnnamedControls(page.get()), std::vector<int>{});
}

TEST_F(DiskPage, FormatFollowsProgressToSuccess)
{
    MediaDeviceConfig slow;
    // A 40 ms step keeps the format running long enough to see the disabled button and the visible
    // bar.
    slow.formatStep = 40ms;
    LabDevice& recorder = fleet.Add("NVR-379", slow);
    Open(Login(recorder));
    Tick(QStringLiteral("SATA10"));
    Prompt::QueueAnswer(true);
    Button()->click();
    // The first prompt is the question, with Cancel as its default.
    EXPECT_EQ(Prompt::History().front().kind, QStringLiteral("question"));
    EXPECT_EQ(Messages().front(), Question("SATA10"));
    EXPECT_TRUE(Prompt::History().front().cancelIsDefault);
    EXPECT_FALSE(Button()->isEnabled());
    EXPECT_TRUE(Bar()->isVisible());
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    // The bar reached 100 before it was hidden.
    EXPECT_EQ(highest, 100);
    // The order is the question, then start note 2050, then success 2053; each of the last two is
    // logged once.
    EXPECT_EQ(Messages(), (QStringList{Question("SATA10"), Note(2050), Note(2053)}));
    EXPECT_EQ(entries.Count("MSG", GetText(2050)), 1);
    EXPECT_EQ(entries.Count("SUCC", GetText(2053)), 1);
    DiskKind kind{};
    int number = 0;
    // The row name maps to a kind and number, and SlotOf turns them into the simulator's slot
    // index.
    ASSERT_TRUE(DiskModel::ParseRowName("SATA10", kind, number));
    const DevLinkDiskInfo sata10 = recorder.media->Disks().InfoSet().slot[DiskModel::SlotOf(kind, number)];
    EXPECT_EQ(sata10.status, 2);
}

// The start note is modal: a format that ends while the user reads it reports
// its end after the note is closed, and the list then shows the new state.
TEST_F(DiskPage, ResultFollowsTheStartNoteAndTheListIsReadAgain)
{
    MediaDeviceConfig quick;
    // A 1 ms step lets the format end while the start note is still open.
    quick.formatStep = 1ms;
    LabDevice& recorder = fleet.Add("NVR-379", quick);
    Open(Login(recorder));
    const auto sata10 = [&recorder] {
        DiskKind kind{};
        int number = 0;
        DiskModel::ParseRowName("SATA10", kind, number);
        return recorder.media->Disks().InfoSet().slot[DiskModel::SlotOf(kind, number)];
    };
    const int statusBefore = sata10().status;
    QStringList shownWhileStartNoteOpen;
    // Runs while each prompt is shown but acts only for the start note. It waits until the disk's
    // status becomes 2, then 300 ms more, and records the messages shown at that point.
    Prompt::SetWhileShown([&](const Prompt::Asked& asked) {
        if (asked.text != GetText(2050))
            return;
        WaitUntil([&] { return sata10().status == 2; });
        WaitUntil([] { return false; }, 300); // the device's last notices arrive meanwhile
        shownWhileStartNoteOpen = Messages();
    });
    Tick(QStringLiteral("SATA10"));
    Prompt::QueueAnswer(true);
    Button()->click();
    // Unset, so no later prompt runs the hook.
    Prompt::SetWhileShown({});
    EXPECT_EQ(shownWhileStartNoteOpen, (QStringList{Question("SATA10"), Note(2050)}));
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    EXPECT_EQ(Messages(), (QStringList{Question("SATA10"), Note(2050), Note(2053)}));
    // The status was not 2 before, so the list change comes from this format.
    ASSERT_NE(statusBefore, 2);
    const QList<QTreeWidgetItem*> rows = List()->findItems(QStringLiteral("SATA10"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->text(4), GetText(DiskRules::StatusText(2)));
}

TEST_F(DiskPage, FailingFormatShowsItsFailure)
{
    LabDevice& recorder = fleet.Add("NVR-378");
    // The fault on the first IP SAN disk makes its format fail, so text 2055 is shown last and
    // logged as FAIL.
    recorder.media->Disks().SetFault(DiskKind::IpSan, 1, DiskFault::Fails);
    Open(Login(recorder));
    Tick(QStringLiteral("IPSAN1"));
    Prompt::QueueAnswer(true);
    Button()->click();
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    EXPECT_EQ(Messages().back(), Note(2055));
    EXPECT_EQ(entries.Count("FAIL", GetText(2055)), 1);
}

TEST_F(DiskPage, ChecksBeforeAFormat)
{
    Open(Login(fleet.Add("NVR-379")));
    struct Case {
        QStringList ticked;
        bool confirm;
        QStringList messages;
    };
    // No disk ticked gives note 2048 and two disks give note 2047; a single disk with the question
    // cancelled shows only the question. After each case the button is enabled and the bar hidden.
    const Case cases[] = {
        {{}, false, {Note(2048)}},
        {{"SATA1", "USB1"}, false, {Note(2047)}},
        {{"USB1"}, false, {Question("USB1")}}, // cancelled
    };
    for (const Case& c : cases) {
        Prompt::ClearHistory();
        // Every row is unticked first, so ticks do not carry over from one case to the next.
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            List()->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
        for (const QString& name : c.ticked)
            Tick(name);
        Prompt::QueueAnswer(c.confirm);
        Button()->click();
        EXPECT_EQ(Messages(), c.messages) << c.ticked.join(u',').toStdString();
        EXPECT_TRUE(Button()->isEnabled());
        EXPECT_FALSE(Bar()->isVisible());
    }
    // None of the cases reached the start note.
    EXPECT_EQ(entries.Count("MSG", GetText(2050)), 0);

    // A device that cannot list its disks leaves the list empty.
    DeviceLogonRecord none;
    page->SetDeviceSession(&none);
    page->hide();
    page->show();
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    Prompt::ClearHistory();
    Button()->click();
    // With nothing listed the button shows note 2049 rather than 2048.
    EXPECT_EQ(Messages(), QStringList{Note(2049)});
}

TEST_F(DiskPage, KilledDeviceMidFormatReenablesTheButton)
{
    QTemporaryDir dir;
    // The port comes from the pid (20000..39999) so concurrent test processes differ; the client
    // port is the next one.
    const int port = 20000 + getpid() % 20000;
    QFile fleetFile(dir.filePath(QStringLiteral("fleet.json")));
    ASSERT_TRUE(fleetFile.open(QIODevice::WriteOnly));
    // One recorder with a 300 ms format step, so the kill lands mid-format.
    fleetFile.write(QStringLiteral(R"({"devices": [{"mac": "02:00:00:00:12:01", "ip": "127.0.0.63",
        "mask": "255.0.0.0", "service_port": %1, "client_port": %2, "product_code": 379, "channels": 16,
        "password": "%3", "media": {"format_step_ms": 300}}]})")
                        .arg(port)
                        .arg(port + 1)
                        .arg(QString::fromLatin1(kPassword))
                        .toUtf8());
    fleetFile.close();
    QDir(dir.path()).mkpath(QStringLiteral("state"));
    devsim.setProgram(QStringLiteral(QM_BIN_DIR "/devsim"));
    devsim.setArguments({QStringLiteral("--fleet"), fleetFile.fileName(), QStringLiteral("--state"),
                         dir.filePath(QStringLiteral("state")), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--wsd-port"), QStringLiteral("0")});
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start();
    ASSERT_TRUE(devsim.waitForStarted(5000));
    bool ready = false;
    // Reads standard output until the "devsim ready" line, giving up after 10 s without output.
    while (!ready && devsim.waitForReadyRead(10000))
        ready = devsim.readAll().contains("devsim ready");
    ASSERT_TRUE(ready);

    Open(Login("127.0.0.63", port));
    Tick(QStringLiteral("SATA2"));
    Prompt::QueueAnswer(true);
    Button()->click();
    // At least 10% progress proves the format is running before the kill.
    ASSERT_TRUE(WaitUntil([this] { return highest >= 10; }));
    EXPECT_FALSE(Button()->isEnabled());
    devsim.kill(); // the kernel closes every socket of the device
    devsim.waitForFinished(5000);
    // The page must notice the dropped connection and re-enable the button; the format never
    // reached 100 and logged no success.
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    EXPECT_LT(highest, 100);
    EXPECT_EQ(entries.Count("SUCC", GetText(2053)), 0);
}
