// The add device dialog, the modify-device dialog and the progress dialog.
#include "DiscoveryTestSupport.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/BuildSettings.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/AddDeviceTarget.h"
#include "discovery/CLS_AddDevice.h"
#include "discovery/CLS_DlgModifyDevice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in as the dialog's add target and keeps every task the dialog hands over, so a test can
// count and inspect them afterwards; ownership of each task moves into the vector.
class RecordingTarget : public AddDeviceTarget {
public:
    void OnDeviceAdded(std::unique_ptr<UpgradeTask> task) override { tasks.push_back(std::move(task)); }
    std::vector<std::unique_ptr<UpgradeTask>> tasks;
};

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME, so the remembered-address file is
// written there and every test starts without one; texts are English and prompts are scripted.
class AddDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if the temporary folder could not be made, because every later
        // step relies on its path.
        ASSERT_TRUE(config.isValid());
        // Keeps the old value so TearDown can put it back for the tests that run later in the same
        // process.
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ApplyLanguageChoice(kLanguageEnglish);
        // In scripted mode the prompts do not wait for a user, and the tests read and answer them
        // through Prompt.
        Prompt::SetScripted(true);
        // Every task the dialog creates is handed to the recording target.
        dialog.SetTargetWindow(&target);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous); }
    // Looks up a line edit in the dialog by its numeric control id.
    QLineEdit* Edit(int id) { return FindControl<QLineEdit>(&dialog, id); }

    // The temporary folder is declared before the dialog, so it is built first and removed only
    // after the dialog has been destroyed.
    QTemporaryDir config;
    QByteArray previous;
    RecordingTarget target;
    CLS_AddDevice dialog;
};

} // namespace

TEST_F(AddDeviceTest, OpensWithDefaultsAndItsTexts)
{
    // Guards against touching the real user configuration: the file the dialog remembers must lie
    // inside the temporary folder.
    ASSERT_TRUE(CLS_AddDevice::RememberedIpPath().startsWith(config.path()));
    dialog.show();
    EXPECT_EQ(Edit(40004)->text(), QStringLiteral("192.168.1.2"));
    EXPECT_EQ(Edit(1010)->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(1001)->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(40010)->text(), QStringLiteral("3000"));
    EXPECT_EQ(Edit(40008)->text(), QStringLiteral("Admin"));
    EXPECT_EQ(Edit(40009)->text(), QString::fromLatin1(BuildSettings::kDefaultDevicePassword));
    EXPECT_EQ(Edit(40009)->echoMode(), QLineEdit::Password);
    // The port and user fields are hidden, but their defaults still exist; the port default 3000
    // is what each added task carries.
    EXPECT_TRUE(Edit(40010)->isHidden());
    EXPECT_TRUE(Edit(40008)->isHidden());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Device"));
    // Each pair is a control id and a text id; every control's caption must equal that text in the
    // current language.
    const std::pair<int, unsigned> captions[] = {{1140, 3015}, {1141, 281},  {1142, 282},   {1143, 2006},
                                                 {1144, 2007}, {1145, 3006}, {40012, 40057}};
    for (const auto& [id, text] : captions)
        EXPECT_EQ(CaptionOf(FindControl<QWidget>(&dialog, id)), GetText(text)) << id;
    dialog.hide();
}

// The start is .250 and the number asked for is 9, but only .250 to .254 are added: 250 + 9 - 1 =
// 258 passes 254, so the count stops at 5 tasks.
TEST_F(AddDeviceTest, AddsConsecutiveAddressesUpTo254AndRemembersTheBeginning)
{
    dialog.show();
    // The start address, the number of devices and the channel count are typed into their three
    // fields.
    Edit(40004)->setText(QStringLiteral("192.168.1.250"));
    Edit(1010)->setText(QStringLiteral("9"));
    Edit(1001)->setText(QStringLiteral("4"));
    // Clicking the add button closes the dialog as accepted and hands over the tasks.
    FindControl<QPushButton>(&dialog, 40012)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(target.tasks.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(target.tasks[i]->ip, QStringLiteral("192.168.1.%1").arg(250 + i));
        EXPECT_EQ(target.tasks[i]->port, 3000);
        EXPECT_EQ(target.tasks[i]->channelCount, 4);
        // A device added by hand has no MAC.
        EXPECT_TRUE(target.tasks[i]->mac.isEmpty());
    }
    // The file is read directly to check what the dialog wrote.
    QFile ini(CLS_AddDevice::RememberedIpPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The file holds the address and nothing else.
    EXPECT_EQ(QString::fromUtf8(ini.readAll()).simplified(), QStringLiteral("[Device] IPAddress=192.168.1.250"));

    // The number field goes back to 1 on reopening; only the address is carried over.
    dialog.show(); // the next opening shows the remembered address
    EXPECT_EQ(Edit(40004)->text(), QStringLiteral("192.168.1.250"));
    EXPECT_EQ(Edit(1010)->text(), QStringLiteral("1"));
    dialog.hide();
}

// A cleared number field counts as zero: nothing is added, but the address is still remembered and
// the dialog still closes.
TEST_F(AddDeviceTest, NumberZeroAddsNothingButRemembersAndCloses)
{
    dialog.show();
    Edit(40004)->setText(QStringLiteral("10.1.1.9"));
    Edit(1010)->clear();
    FindControl<QPushButton>(&dialog, 40012)->click();
    EXPECT_TRUE(target.tasks.empty());
    EXPECT_FALSE(dialog.isVisible());
    // The value is read back with IniFile from the Device section, under the IPAddress key.
    EXPECT_EQ(IniFile(CLS_AddDevice::RememberedIpPath()).ReadString("Device", "IPAddress", {}),
              QStringLiteral("10.1.1.9"));
}

// The number field takes only one digit: of "a23" the letter is refused, 2 is taken and 3 would be
// a second digit, so the field holds "2".
TEST_F(AddDeviceTest, EnterInAnyFieldAddsAndTheNumberTakesOneDigit)
{
    dialog.show();
    Edit(1010)->setFocus();
    Edit(1010)->selectAll();
    QTest::keyClicks(Edit(1010), QStringLiteral("a23"));
    EXPECT_EQ(Edit(1010)->text(), QStringLiteral("2"));
    // Return is pressed in the channel field, not the one typed in, to show that Enter adds from
    // any field.
    QTest::keyClick(Edit(1001), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(target.tasks.size(), 2u);
    // Both tasks start from the default start .2, so the second one is .3.
    EXPECT_EQ(target.tasks[1]->ip, QStringLiteral("192.168.1.3"));
}

TEST_F(AddDeviceTest, EscapeClosesWithoutAdding)
{
    dialog.show();
    QTest::keyClick(Edit(1001), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(target.tasks.empty());
    // The address is remembered only when devices are added, so after Escape the file does not
    // exist.
    EXPECT_FALSE(QFile::exists(CLS_AddDevice::RememberedIpPath()));
}

namespace {

// The library is replaced by its test double, which records each call; the dialog is filled from
// one task and shown before each test, then hidden after it.
class ModifyDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ready is true only if the double loaded and each control function was found; without
        // them, Calls() would call through a null pointer.
        ASSERT_TRUE(lanProbe.Ready());
        Prompt::SetScripted(true);
        ApplyLanguageChoice(kLanguageEnglish);
        UpgradeTask task;
        task.ip = QStringLiteral("192.168.1.64");
        task.mask = QStringLiteral("255.255.255.0");
        task.gateway = QStringLiteral("192.168.1.1");
        task.dns = QStringLiteral("192.168.1.1");
        // Every recorded call names the device by this MAC.
        task.mac = QStringLiteral("MAC-M");
        task.port = 3000;
        dialog.SetTask(task);
        dialog.show();
    }
    void TearDown() override { dialog.hide(); }
    QLineEdit* Edit(int id) { return FindControl<QLineEdit>(&dialog, id); }
    // Clicks the button that applies the changes.
    void Apply() { FindControl<QPushButton>(&dialog, 40021)->click(); }

    // Declared before the dialog, so the double is loaded before the dialog exists and unloaded
    // only after the dialog is gone.
    DiscoveryTest::LanProbeDoubleControl lanProbe;
    CLS_DlgModifyDevice dialog;
};

} // namespace

TEST_F(ModifyDeviceTest, ShowsTheTaskAndItsCaptionsInEitherLanguage)
{
    EXPECT_EQ(Edit(40007)->text(), QStringLiteral("192.168.1.64"));
    EXPECT_EQ(Edit(40028)->text(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(Edit(40020)->text(), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(Edit(40022)->text(), QStringLiteral("3000"));
    // The port field takes at most five characters.
    EXPECT_EQ(Edit(40022)->maxLength(), 5);
    const struct {
        int language;
        const char* title;
        const char* button;
        const char* ipCaption;
    } cases[] = {
        {kLanguageEnglish, "Modify Device", "Modify", "Device IP"},
        {kLanguageChinese, "修改设备", "修改", "设备IP"},
    };
    for (const auto& c : cases) {
        // The language is switched first, then the dialog re-reads its texts for that language.
        ApplyLanguageChoice(c.language);
        dialog.RefreshTexts(c.language);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(FindControl<QPushButton>(&dialog, CLS_DlgModifyDevice::kBtnModify)->text(),
                  QString::fromUtf8(c.button));
        // The dialog's layout is used as a QFormLayout, and the label paired with the IP field is
        // its caption.
        auto* caption = qobject_cast<QLabel*>(
            static_cast<QFormLayout*>(dialog.layout())->labelForField(Edit(CLS_DlgModifyDevice::kEditIp)));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.ipCaption));
        // The caption's buddy must be the IP field itself, not just a label next to it.
        EXPECT_EQ(caption->buddy(), Edit(CLS_DlgModifyDevice::kEditIp));
    }
    // Switches back to English so that later tests start with English texts.
    ApplyLanguageChoice(kLanguageEnglish);
}

TEST_F(ModifyDeviceTest, UnchangedFieldsOnlyReboot)
{
    // Only the mask changes here, so no ChangePort or ChangeIP call is made; the single call is
    // the reboot.
    Edit(40028)->setText(QStringLiteral("255.255.0.0")); // a mask change alone is not sent
    Apply();
    EXPECT_EQ(lanProbe.Calls(), QStringList{QStringLiteral("RebootServer(MAC-M)")});
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ModifyDeviceTest, ChangedPortAndIpAreSentThenTheDeviceReboots)
{
    Edit(40022)->setText(QStringLiteral("3100"));
    Edit(40007)->setText(QStringLiteral("192.168.1.70"));
    Edit(40020)->setText(QStringLiteral("192.168.1.254"));
    Apply();
    // The order is port first, then the address with the kept mask, the new gateway and the DNS,
    // then the reboot.
    EXPECT_EQ(lanProbe.Calls(), (QStringList{"ChangePort(MAC-M,3100,6000,80)",
                                             "ChangeIP(MAC-M,192.168.1.70,255.255.255.0,192.168.1.254,192.168.1.1)",
                                             "RebootServer(MAC-M)"}));
}

// An address with a missing octet stops the apply: no library call is made, a warning is shown,
// and the dialog stays open.
TEST_F(ModifyDeviceTest, AHalfTypedAddressIsRefusedAndNothingSent)
{
    Edit(40007)->setText(QStringLiteral("192.168.1."));
    Apply();
    EXPECT_TRUE(lanProbe.Calls().isEmpty());
    EXPECT_EQ(Prompt::LastText(), GetText(218));
    EXPECT_TRUE(dialog.isVisible());
}

// Closing through the close box hides the dialog and makes no library call.
TEST_F(ModifyDeviceTest, TheCloseBoxEndsWithoutACall)
{
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(lanProbe.Calls().isEmpty());
}

namespace {

// A visible main window holds the owner page, and the progress dialog is built for that page; the
// test checks how the dialog treats the main window.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyLanguageChoice(kLanguageEnglish); // before the dialog takes its first texts
        main.resize(400, 300);
        main.show();
        // The owner page is a child of main and is deleted with it; the dialog's unique_ptr is
        // destroyed before main, so the dialog goes before its owner.
        owner = new CLS_BasePage(0, &main);
        dialog = std::make_unique<CLS_StartBatchSet>(owner);
        // A plain alias for shorter calls; ownership stays with the unique_ptr.
        progress = dialog.get();
    }
    QWidget main;
    CLS_BasePage* owner = nullptr;
    std::unique_ptr<CLS_StartBatchSet> dialog;
    CLS_StartBatchSet* progress = nullptr;
};

} // namespace

TEST_F(ProgressDialogTest, StartsWithItsTextsAndTheStrip)
{
    // Label 1120 and button 2, the Stop button, start with their texts in the current language.
    EXPECT_EQ(FindControl<QLabel>(progress, 1120)->text(), GetText(40068));
    EXPECT_EQ(FindControl<QPushButton>(progress, 2)->text(), GetText(2018));
    EXPECT_FALSE(FindControl<QPushButton>(progress, 2)->isHidden()); // Stop is there to see, not only Escape
    EXPECT_EQ(progress->Strip().size(), QSize(480, 60));
    const QImage strip = progress->Strip().toImage();
    EXPECT_EQ(qAlpha(strip.pixel(0, 0)), 0); // white is transparent
    // Counts the opaque pixels in the 60 by 60 square at the left of the strip; more than 100
    // shows that the strip has a picture there and is not blank.
    int opaque = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 60; ++y)
            opaque += qAlpha(strip.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(opaque, 100);
    // A new dialog has not been asked to stop.
    EXPECT_FALSE(progress->StopFlag());
}

// SetTexts returns -1 and changes nothing when either text is empty; with both texts it returns 0
// and sets the title and the label.
TEST_F(ProgressDialogTest, SetTextsNeedsBothTexts)
{
    EXPECT_EQ(progress->SetTexts(QString(), QStringLiteral("x")), -1);
    EXPECT_EQ(progress->SetTexts(QStringLiteral("x"), QString()), -1);
    EXPECT_EQ(FindControl<QLabel>(progress, 1120)->text(), GetText(40068));
    EXPECT_EQ(progress->SetTexts(QStringLiteral("Caption"), QStringLiteral("Line")), 0);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(FindControl<QLabel>(progress, 1120)->text(), QStringLiteral("Line"));
}

// Showing the dialog disables the main window but not the dialog itself and starts the animation;
// hiding it enables the window again and stops the animation.
TEST_F(ProgressDialogTest, TheMainWindowIsDisabledExactlyWhileItIsVisible)
{
    progress->show();
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(progress->isEnabled());
    EXPECT_TRUE(progress->IsAnimating());
    EXPECT_FALSE(progress->PictureRect().isEmpty());
    progress->hide();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(progress->IsAnimating());
}

// Starting at frame 0, each tick adds one and wraps after the last frame, so kFrameCount ticks
// give 1 to 7 and end at 0 again.
TEST_F(ProgressDialogTest, EightTicksRunThroughTheFramesOnce)
{
    progress->show();
    QList<int> frames;
    for (int tick = 0; tick < CLS_StartBatchSet::kFrameCount; ++tick) {
        progress->AdvanceFrame();
        frames << progress->FrameIndex();
    }
    EXPECT_EQ(frames, (QList<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    progress->hide();
}

TEST_F(ProgressDialogTest, EscapeStopsAndTellsTheOwnerEnterOnlyCloses)
{
    // Counts each emission of stopRequested.
    QSignalSpy stops(progress, &CLS_StartBatchSet::stopRequested);
    progress->show();
    // The key events are sent straight to the dialog, so no focus is needed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(progress, &enter);
    EXPECT_FALSE(progress->isVisible());
    // Enter only closes the dialog; it neither sets the stop flag nor emits the signal.
    EXPECT_FALSE(progress->StopFlag());
    EXPECT_EQ(stops.count(), 0);

    progress->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(progress, &escape);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->StopFlag());
    EXPECT_EQ(stops.count(), 1);
    // Hiding after Escape also enables the main window again.
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(progress->StopFlag()); // survives the hiding

    progress->show(); // showing again clears it
    EXPECT_FALSE(progress->StopFlag());
    progress->hide();
}

// close() returns false because the close is refused, and the dialog stays on screen.
TEST_F(ProgressDialogTest, TheCloseBoxDoesNothing)
{
    progress->show();
    EXPECT_FALSE(progress->close());
    EXPECT_TRUE(progress->isVisible());
    progress->hide();
}
