// The disk sub-page against simulated recorders through the real library:
// the disk list, a format followed to its end, a failing format, the checks
// before a format, and a device that dies while it formats.
#include "SubPagesTestSupport.h"
#include "params/CLS_FormatDisk.h"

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
    void Open(const DeviceLogonRecord& logon)
    {
        record = logon;
        page = std::make_unique<Page>(nullptr);
        Routing::Instance().Add(page.get());
        page->SetDeviceSession(&record);
        page->show(); // the list is filled when the page is shown
        connect();
    }
    void connect()
    {
        QObject::connect(Bar(), &QProgressBar::valueChanged, [this](int value) { highest = std::max(highest, value); });
    }
    void TearDown() override
    {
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
    void Tick(const QString& name)
    {
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            if (List()->topLevelItem(row)->text(0) == name)
                List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    bool Done() { return Button()->isEnabled() && !Bar()->isVisible(); }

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
    page->hide();
    page->show();
    EXPECT_EQ(List()->topLevelItem(1)->text(4), GetText(2033));
    EXPECT_EQ(List()->headerItem()->text(0), GetText(2041));
    EXPECT_EQ(UnnamedControls(page.get()), std::vector<int>{});
}

TEST_F(DiskPage, FormatFollowsProgressToSuccess)
{
    MediaDeviceConfig slow;
    slow.formatStep = 40ms;
    LabDevice& recorder = fleet.Add("NVR-379", slow);
    Open(Login(recorder));
    Tick(QStringLiteral("SATA10"));
    Prompt::QueueAnswer(true);
    Button()->click();
    EXPECT_EQ(Prompt::History().front().kind, QStringLiteral("question"));
    EXPECT_EQ(Prompt::History().front().text, QStringLiteral("SATA10: ") + GetText(2051));
    EXPECT_FALSE(Button()->isEnabled());
    EXPECT_TRUE(Bar()->isVisible());
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(Messages(), (QStringList{GetText(40032) + u'|' + QStringLiteral("SATA10: ") + GetText(2051), Note(2050),
                                       Note(2053)}));
    EXPECT_EQ(entries.Count("MSG", GetText(2050)), 1);
    EXPECT_EQ(entries.Count("SUCC", GetText(2053)), 1);
    DiskKind kind{};
    int number = 0;
    ASSERT_TRUE(DiskModel::ParseRowName("SATA10", kind, number));
    const DevLinkDiskInfo sata10 = recorder.media->Disks().InfoSet().slot[DiskModel::SlotOf(kind, number)];
    EXPECT_EQ(sata10.status, 2);
}

TEST_F(DiskPage, FailingFormatShowsItsFailure)
{
    LabDevice& recorder = fleet.Add("NVR-378");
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
    const Case cases[] = {
        {{}, false, {Note(2048)}},
        {{"SATA1", "USB1"}, false, {Note(2047)}},
        {{"USB1"}, false, {GetText(40032) + u'|' + QStringLiteral("USB1: ") + GetText(2051)}}, // cancelled
    };
    for (const Case& c : cases) {
        Prompt::ClearHistory();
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
    EXPECT_EQ(entries.Count("MSG", GetText(2050)), 0);

    // A device that cannot list its disks leaves the list empty.
    DeviceLogonRecord none;
    page->SetDeviceSession(&none);
    page->hide();
    page->show();
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    Prompt::ClearHistory();
    Button()->click();
    EXPECT_EQ(Messages(), QStringList{Note(2049)});
}

TEST_F(DiskPage, KilledDeviceMidFormatReenablesTheButton)
{
    QTemporaryDir dir;
    const int port = 20000 + getpid() % 20000;
    QFile fleetFile(dir.filePath(QStringLiteral("fleet.json")));
    ASSERT_TRUE(fleetFile.open(QIODevice::WriteOnly));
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
    while (!ready && devsim.waitForReadyRead(10000))
        ready = devsim.readAll().contains("devsim ready");
    ASSERT_TRUE(ready);

    Open(Login("127.0.0.63", port));
    Tick(QStringLiteral("SATA2"));
    Prompt::QueueAnswer(true);
    Button()->click();
    ASSERT_TRUE(WaitUntil([this] { return highest >= 10; }));
    EXPECT_FALSE(Button()->isEnabled());
    devsim.kill(); // the kernel closes every socket of the device
    devsim.waitForFinished(5000);
    ASSERT_TRUE(WaitUntil([this] { return Done(); }));
    EXPECT_LT(highest, 100);
    EXPECT_EQ(entries.Count("SUCC", GetText(2053)), 0);
}
