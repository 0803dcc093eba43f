// The parameter configuration page over the library double: the tree from
// the registry, colours by state, login rules, channel names, devices added
// by hand, video connection of digital channels, the sub-page frame, the
// template save, the network test and the plug-in script.
#include "ParamPageFixture.h"

#include "batch/TemplateFile.h"
#include "common/CommonFun.h"
#include "params/CLS_PingWindow.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Stands in for the channel, common and disk sub-pages: counts the records
// it is handed.
class StandInSubPage : public CLS_BasePage {
public:
    explicit StandInSubPage(int templateId) : CLS_BasePage(templateId, nullptr) {}
    // Each call adds one to sessions, so a test can count how often the page handed a device on.
    // The record is dereferenced without a check, so the page must pass a non-null pointer.
    void SetDeviceSession(DeviceLogonRecord* record) override
    {
        ++sessions;
        // Copies the record rather than keeping the pointer, so the copy stays valid after the
        // caller's record is gone.
        last = *record;
    }
    int sessions = 0;
    DeviceLogonRecord last{};
};

// An item whose foreground was never set holds no value, which becomes an invalid QColor here;
// that compares unequal to every colour in the tests.
QColor Foreground(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::ForegroundRole).value<QColor>();
}

} // namespace

// Before any login, each device record carries logon state 6, logon id -1, port 3000 and user
// Admin. Each channel child has item kind 1, its own index, state 107 and its parent's address.
TEST_F(ParamPageTest, TreeFromTheRegistryListsChannelsAndOnvifCamerasWithoutChannelsBeforeLogin)
{
    AddToRegistry("127.0.0.11", 4);
    AddToRegistry("127.0.0.12", 0);
    AddToRegistry("127.0.0.13", 2, CLS_ParamConfig::kOnvifDeviceType);
    MakePage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(Device(0)->text(0), "127.0.0.11");
    EXPECT_EQ(Device(1)->text(0), "127.0.0.12");
    // An ONVIF entry gets " (ONVIF)" after its address and no children, even though it was
    // registered with two channels.
    EXPECT_EQ(Device(2)->text(0), "127.0.0.13 (ONVIF)");
    EXPECT_EQ(Device(2)->childCount(), 0);
    EXPECT_EQ(Labels(Device(0)), (QStringList{"Channel0", "Channel1", "Channel2", "Channel3"}));
    // A device registered with zero channels gets a top-level item with no children.
    EXPECT_EQ(Device(1)->childCount(), 0);
    const DeviceLogonRecord& device = CLS_ParamConfig::RecordOf(Device(0))->work;
    EXPECT_EQ(device.logonState, 6);
    EXPECT_EQ(device.logonId, -1);
    EXPECT_EQ(device.port, 3000);
    EXPECT_STREQ(device.userName, "Admin");
    // Channel(0, 2) is the third child of the first device, so its record's channel field is 2.
    const DeviceLogonRecord& channel = CLS_ParamConfig::RecordOf(Channel(0, 2))->work;
    EXPECT_EQ(channel.itemKind, 1);
    EXPECT_EQ(channel.channel, 2);
    EXPECT_EQ(channel.logonState, 107);
    EXPECT_STREQ(channel.ip, "127.0.0.11");
}

TEST_F(ParamPageTest, OnlyOnvifDevicesGiveATreeOfOnvifCameras)
{
    AddToRegistry("127.0.0.13", 2, CLS_ParamConfig::kOnvifDeviceType);
    MakePage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    // With only ONVIF devices registered, the tree still builds one item per device.
    EXPECT_TRUE(CLS_ParamConfig::IsOnvif(CLS_ParamConfig::RecordOf(Device(0))));
}

TEST_F(ParamPageTest, ItemColourFollowsTheLogonState)
{
    AddToRegistry("127.0.0.11", 1);
    MakePage();
    // The double's Logon returns 9, and that becomes the logon id the later notifications for 9
    // are matched against.
    SetResult("Logon", 9);
    SetResult("GetLogonStatus", 1);
    Select(Device(0));
    page->Login();
    const struct {
        int state;
        QColor colour;
    } cases[] = {{1, QColor(138, 90, 0)},    {4, QColor(198, 40, 40)}, {5, QColor(0, 0, 255)},
                 {255, QColor(0, 112, 122)}, {0, QColor(21, 105, 45)}, {42, QColor(0, 0, 0)}};
    // For each state, the record's state and the item's state role both take the notified value.
    // The foreground takes the paired colour, and an unlisted state such as 42 gives black.
    for (const auto& c : cases) {
        Notify(9, 7, c.state);
        EXPECT_EQ(State(Device(0)), c.state);
        EXPECT_EQ(Device(0)->data(0, CLS_ParamConfig::kStateRole).toInt(), c.state);
        EXPECT_EQ(Foreground(Device(0)), c.colour) << c.state;
    }
    // Idle channels keep the tree's own colour; a connected one is green.
    EXPECT_FALSE(Channel(0, 0)->data(0, Qt::ForegroundRole).isValid());
    // State 0 marks the device logged in, which ConnectVideo needs before a channel can connect.
    Notify(9, 7, 0);
    Select(Channel(0, 0));
    page->ConnectVideo();
    EXPECT_EQ(Foreground(Channel(0, 0)), QColor(21, 105, 45));
    page->DisconnectVideo();
    // Disconnecting clears the foreground role entirely rather than setting a colour, and puts the
    // channel back to state 107.
    EXPECT_FALSE(Channel(0, 0)->data(0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(State(Channel(0, 0)), 107);
}

TEST_F(ParamPageTest, OneDeviceAtATimeAndTheMenusByItemKind)
{
    AddToRegistry("127.0.0.11", 1);
    AddToRegistry("127.0.0.12", 1);
    MakePage();
    // The first action's data holds its command number, so the menu's kind can be told without its
    // text.
    EXPECT_EQ(page->PopupFor(Device(0))->actions().at(0)->data().toInt(), CLS_ParamConfig::kCommandLogin);
    EXPECT_EQ(page->PopupFor(Channel(0, 0))->actions().at(0)->data().toInt(), CLS_ParamConfig::kCommandConnectVideo);
    // A null item, a click on empty space, gives the menu whose first command adds a device.
    EXPECT_EQ(page->PopupFor(nullptr)->actions().at(0)->data().toInt(), CLS_ParamConfig::kCommandAddDevice);

    LogInFirstDevice();
    EXPECT_EQ(State(Device(0)), 0);
    // Calls counts the double's recorded calls whose line holds the text, so an unchanged count
    // means no new Logon was made.
    const int logons = Calls("Logon(");
    Select(Device(1));
    // With the first device logged in, logging in the second is refused with a prompt. No Logon
    // call is made and that device stays at state 6.
    page->Login();
    EXPECT_EQ(Calls("Logon("), logons);
    EXPECT_EQ(Prompt::LastText(), "Please logout device.");
    EXPECT_EQ(State(Device(1)), 6);
}

namespace {

// Which commands a context menu shows, by their command numbers.
QList<int> Shown(const QMenu* popup)
{
    QList<int> commands;
    for (const QAction* action : popup->actions()) {
        // Hidden actions are left out, but a disabled action that is still visible is counted; the
        // greyed case is checked separately.
        if (action->isVisible())
            commands << action->data().toInt();
    }
    return commands;
}

} // namespace

TEST_F(ParamPageTest, ContextMenusOfferOnlyWhatTheItemsStateAllows)
{
    AddToRegistry("127.0.0.11", 1);
    MakePage();
    using P = CLS_ParamConfig;
    EXPECT_EQ(Shown(page->PopupFor(Device(0))), QList<int>{P::kCommandLogin});
    EXPECT_EQ(Shown(page->PopupFor(Channel(0, 0))), QList<int>{P::kCommandConnectVideo});
    // A channel of a device that is not logged in shows no video: greyed.
    EXPECT_FALSE(page->PopupFor(Channel(0, 0))->actions().at(0)->isEnabled());

    LogInFirstDevice();
    // After login the device menu swaps Login for Logout rather than showing both.
    EXPECT_EQ(Shown(page->PopupFor(Device(0))), QList<int>{P::kCommandLogout});
    EXPECT_TRUE(page->PopupFor(Channel(0, 0))->actions().at(0)->isEnabled());
    Select(Channel(0, 0));
    page->ConnectVideo();
    // Connecting a channel swaps its command for Disconnect Video.
    EXPECT_EQ(Shown(page->PopupFor(Channel(0, 0))), QList<int>{P::kCommandDisconnectVideo});
    page->DisconnectVideo();
    EXPECT_EQ(Shown(page->PopupFor(Channel(0, 0))), QList<int>{P::kCommandConnectVideo});
}

TEST_F(ParamPageTest, LoginButtonAndDoubleClickReachLoginWithoutTheMenu)
{
    AddToRegistry("127.0.0.11", 1);
    AddToRegistry("127.0.0.12", 1);
    MakePage();
    auto* button = FindControl<QPushButton>(page.get(), CLS_ParamConfig::kButtonLogin);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled()); // no device chosen yet
    EXPECT_FALSE(button->toolTip().isEmpty());

    // The button acts on the device of the current item, a channel's too.
    SetResult("Logon", 9);
    SetResult("GetLogonStatus", 1);
    // Selecting a channel is enough to enable the button, because it acts on the channel's parent
    // device.
    Select(Channel(0, 0));
    EXPECT_TRUE(button->isEnabled());
    // The label is text 40098 while logged out and text 40099 while logged in, and it turns back
    // after Logoff.
    EXPECT_EQ(button->text(), GetText(40098));
    button->click();
    EXPECT_EQ(Calls("Logon("), 1);
    // The click moves the current item from the channel up to its device.
    EXPECT_EQ(Tree()->currentItem(), Device(0));
    Notify(9, 7, 0);
    EXPECT_EQ(State(Device(0)), 0);
    EXPECT_EQ(button->text(), GetText(40099));
    button->click();
    EXPECT_TRUE(CallLines().contains("Logoff(9)"));
    EXPECT_EQ(State(Device(0)), 6);
    EXPECT_EQ(button->text(), GetText(40098));

    // Double-click: a device logs in; a channel of the logged-in device shows video.
    SetResult("Logon", 10);
    emit Tree()->itemDoubleClicked(Device(1), 0);
    EXPECT_EQ(Calls("Logon("), 2);
    Notify(10, 7, 0);
    EXPECT_EQ(State(Device(1)), 0);
    emit Tree()->itemDoubleClicked(Channel(1, 0), 0);
    // Double-clicking a channel of a logged-in device connects video instead of logging in.
    EXPECT_EQ(State(Channel(1, 0)), CLS_ParamConfig::kStateVideo);
    // A logged-in device double-clicked again is not logged in twice.
    emit Tree()->itemDoubleClicked(Device(1), 0);
    EXPECT_EQ(Calls("Logon("), 2);
}

TEST_F(ParamPageTest, ChannelNamesAfterLoginAndBackAfterLogout)
{
    AddToRegistry("127.0.0.11", 3);
    MakePage();
    DevLinkChannelNameConfig named{};
    std::strcpy(named.name, "Gate");
    // Channel 0 gets its name from the channel-name config.
    SetOutRecord("GetDevConfig.16.0", named);
    // Channel 1's config name is empty, so its label falls to the OSD text "Yard". Channel 2 has
    // neither and keeps its default label.
    SetOutRecord("GetDevConfig.16.1", DevLinkChannelNameConfig{});
    SetOutRecord("GetDevConfig.16.2", DevLinkChannelNameConfig{});
    DevLinkOsdTextInfo osd{};
    std::strcpy(osd.text, "Yard");
    SetOutRecord("GetOsdTextEx.1", osd);
    LogInFirstDevice();
    EXPECT_EQ(Labels(Device(0)), (QStringList{"Gate", "Yard", "Channel2"}));
    EXPECT_STREQ(CLS_ParamConfig::RecordOf(Channel(0, 0))->work.itemText, "Gate");
    // The last log line of the login starts with SUCC and names Device Login; the joined entries
    // are printed when it fails.
    EXPECT_TRUE(pane.entries.last().contains("Device Login")) << pane.entries.join('\n').toStdString();
    EXPECT_TRUE(pane.entries.last().startsWith("SUCC"));

    Select(Device(0));
    // Logout restores the default labels, puts the device back to state 6 with logon id -1, and
    // logs a Device Logout line.
    page->Logout();
    EXPECT_EQ(Labels(Device(0)), (QStringList{"Channel0", "Channel1", "Channel2"}));
    EXPECT_EQ(State(Device(0)), 6);
    EXPECT_EQ(CLS_ParamConfig::RecordOf(Device(0))->work.logonId, -1);
    EXPECT_TRUE(CallLines().contains("Logoff(9)"));
    EXPECT_TRUE(pane.entries.last().contains("Device Logout"));
}

TEST_F(ParamPageTest, FailedLoginIsLoggedAndLabelsGoEmptyWhileNamesCannotBeRead)
{
    AddToRegistry("127.0.0.11", 2);
    MakePage();
    // Every GetDevConfig call returns -1, so no channel name can be read after login.
    SetResult("GetDevConfig", -1);
    SetResult("Logon", 9);
    SetResult("GetLogonStatus", 1);
    Select(Device(0));
    page->Login();
    // State 1 is logged as a MSG line, not a failure. State 4 that follows turns the item red and
    // adds a FAIL line.
    Notify(9, 7, 1);
    EXPECT_TRUE(pane.entries.last().startsWith("MSG")) << "a login under way is no failure";
    Notify(9, 7, 4);
    EXPECT_EQ(Foreground(Device(0)), QColor(198, 40, 40));
    EXPECT_TRUE(pane.entries.last().startsWith("FAIL"));
    // With the names unreadable, both channel labels are blank rather than keeping their defaults.
    EXPECT_EQ(Labels(Device(0)), (QStringList{"", ""}));
}

TEST_F(ParamPageTest, DroppedConnectionLogsOffAndResetsTheChannels)
{
    AddToRegistry("127.0.0.11", 2);
    MakePage();
    LogInFirstDevice();
    Select(Channel(0, 1));
    page->ConnectVideo();
    // ASSERT, not EXPECT: the checks below only mean something if the channel actually reached
    // state 100.
    ASSERT_EQ(State(Channel(0, 1)), 100);
    // Message 2 with 255 for logon id 9 makes the page log off, reset the device to state 6 and
    // the channel to 107, and restore the default labels.
    Notify(9, 2, 255);
    EXPECT_EQ(State(Device(0)), 6);
    EXPECT_EQ(State(Channel(0, 1)), 107);
    EXPECT_EQ(Labels(Device(0)), (QStringList{"Channel0", "Channel1"}));
    EXPECT_TRUE(CallLines().contains("Logoff(9)"));
}

TEST_F(ParamPageTest, AddedDeviceConflictsOrJoinsTheTree)
{
    AddToRegistry("127.0.0.11", 1);
    MakePage();
    auto task = std::make_unique<UpgradeTask>();
    task->ip = "127.0.0.11";
    task->channelCount = 8;
    // An address already in the tree adds nothing and raises the conflict prompt, whose text is
    // compared exactly as shown.
    page->OnDeviceAdded(std::move(task));
    EXPECT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Prompt::LastText(), "IP Confilct");

    task = std::make_unique<UpgradeTask>();
    task->ip = "127.0.0.21";
    task->port = 5000;
    task->channelCount = 3;
    page->OnDeviceAdded(std::move(task));
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Device(1)->text(0), "127.0.0.21");
    // The task carries port 5000, yet the test expects the new record to hold 3000, the same as
    // the registry devices.
    EXPECT_EQ(CLS_ParamConfig::RecordOf(Device(1))->work.port, 3000);
    EXPECT_EQ(Device(1)->childCount(), 3);
    // A null task is ignored and leaves the tree unchanged.
    page->OnDeviceAdded(nullptr);
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
}

TEST_F(ParamPageTest, ConnectVideoNeedsALoggedInDevice)
{
    AddToRegistry("127.0.0.11", 2);
    MakePage();
    Select(Channel(0, 0));
    // With the device not logged in, the channel stays at 107, StartRecv is never called, and a
    // Video Connect line is logged.
    page->ConnectVideo();
    EXPECT_EQ(State(Channel(0, 0)), 107);
    EXPECT_EQ(Calls("StartRecv("), 0);
    EXPECT_TRUE(pane.entries.last().contains("Video Connect"));
}

TEST_F(ParamPageTest, DigitalChannelsOfARecorderPlayFromTheirCameraOrNotAtAll)
{
    // The double reports a recorder product, so the features learnt at login mark logon id 9 as a
    // recorder.
    SetResult("ProductTypeValue", kRecorderProduct);
    AddToRegistry("127.0.0.11", 3);
    MakePage();
    LogInFirstDevice();
    ASSERT_TRUE(DeviceAccess::Instance().Features(9).recorder);
    // Channels 1 and 2 get property output 2, and the test then treats them as digital channels.
    // Channel 1 has an enabled config with a camera address; channel 2 has an all-default config.
    SetResult("GetChannelProperty.out.1", 2);
    SetResult("GetChannelProperty.out.2", 2);
    DevLinkDigitalChannelConfig enabled{};
    enabled.enabled = 1;
    std::strcpy(enabled.cameraIp, "127.0.0.77");
    SetOutRecord("GetDigitalChannelConfig.1", enabled);
    SetOutRecord("GetDigitalChannelConfig.2", DevLinkDigitalChannelConfig{});

    // An analogue channel has no address of its own.
    Select(Channel(0, 0));
    // Channel 0 has no property set, so the camera sub-page record gets an empty address and the
    // channel still connects.
    page->ConnectVideo();
    EXPECT_STREQ(Camera()->Record().ip, "");
    EXPECT_EQ(State(Channel(0, 0)), 100);

    Select(Channel(0, 1));
    page->ConnectVideo();
    EXPECT_STREQ(Camera()->Record().ip, "127.0.0.77");
    EXPECT_EQ(State(Channel(0, 1)), 100);
    // Connecting channel 1 returns channel 0 to 107, so only one channel plays at a time.
    EXPECT_EQ(State(Channel(0, 0)), 107);
    EXPECT_NE(Camera()->ConnectionId(), -1);

    const int started = Calls("StartRecv(");
    Select(Channel(0, 2));
    // The disabled digital channel starts no stream, stays at 107 and stops the video already
    // running, logging the UnEnable Digital Channel line.
    page->ConnectVideo();
    EXPECT_EQ(State(Channel(0, 2)), 107);
    EXPECT_EQ(Calls("StartRecv("), started);
    EXPECT_EQ(Camera()->ConnectionId(), -1) << "the running video stops";
    EXPECT_TRUE(pane.entries.last().contains("UnEnable Digital Channel"));
}

TEST_F(ParamPageTest, SubPagesSwitchAndReenteringShowsTheCameraSubPage)
{
    AddToRegistry("127.0.0.11", 1);
    MakePage();
    page->show();
    auto* channel = new StandInSubPage(135);
    auto* common = new StandInSubPage(140);
    auto* disk = new StandInSubPage(141);
    page->InstallSubPagesForTest(channel, common, disk, {}, {});
    // The refresh timer's handler is what brings the camera sub-page up after show().
    page->OnRefreshTimer();
    EXPECT_EQ(page->CurrentSubPage(), Camera());
    EXPECT_TRUE(Camera()->isVisible());

    FindControl<QPushButton>(page.get(), CLS_ParamConfig::kButtonChannel)->click();
    EXPECT_TRUE(channel->isVisible());
    EXPECT_FALSE(Camera()->isVisible());
    EXPECT_EQ(page->SubPageIndex(), 1);
    // Switching to the channel sub-page hands it the current record once, before any login.
    EXPECT_EQ(channel->sessions, 1);
    FindControl<QPushButton>(page.get(), CLS_ParamConfig::kButtonCommon)->click();
    EXPECT_TRUE(common->isVisible());
    EXPECT_FALSE(channel->isVisible());
    EXPECT_EQ(page->SubPageIndex(), 2);

    // A login hands the device to the channel, common and disk sub-pages.
    LogInFirstDevice();
    EXPECT_EQ(channel->sessions, 2);
    EXPECT_EQ(common->sessions, 1);
    EXPECT_EQ(disk->sessions, 1);
    EXPECT_STREQ(page->ActiveLogin().ip, "127.0.0.11");

    FindControl<QPushButton>(page.get(), CLS_ParamConfig::kButtonFormatDisk)->click();
    EXPECT_TRUE(disk->isVisible());
    EXPECT_EQ(page->CurrentSubPage(), disk);
    // The disk sub-page reports index 0, not a new index after 2.
    EXPECT_EQ(page->SubPageIndex(), 0);

    // Leaving logs the device off; coming back shows the camera sub-page.
    page->hide();
    // Hiding the page logs the device off and empties the tree. Showing it again only marks a
    // refresh as pending, until the timer handler rebuilds the tree at state 6 with the camera
    // sub-page.
    EXPECT_TRUE(CallLines().contains("Logoff(9)"));
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    page->show();
    EXPECT_TRUE(page->IsRefreshPending());
    page->OnRefreshTimer();
    EXPECT_TRUE(Camera()->isVisible());
    EXPECT_FALSE(disk->isVisible());
    EXPECT_EQ(State(Device(0)), 6);
}

TEST_F(ParamPageTest, SaveTemplateWritesAFileThatLoadsBack)
{
    AddToRegistry("127.0.0.11", 1);
    MakePage();
    page->InstallSubPagesForTest(
        new StandInSubPage(135), new StandInSubPage(140), new StandInSubPage(141),
        [](tChannelParam& channel) {
            channel.tOSDParam.m_blSave = true;
            std::strcpy(channel.tOSDParam.m_cOSDText, "Gate North");
        },
        [](tComParam& common) {
            common.m_blSave = true;
            std::strcpy(common.m_strNTPDomain, "ntp.example.test");
            common.m_iNTPPort = 123;
        });
    // Ticking this box is what sets tProParam.m_blSave in the saved file.
    FindControl<QCheckBox>(Camera(), CLS_ProDevParamConfig::kBoxSaveToTemplate)->setChecked(true);
    // The temporary folder and the file in it are removed when the test ends.
    QTemporaryDir folder;
    const QString path = folder.filePath("site");
    // The answers are used in order: yes to the question first, then the file path without
    // extension; ".json" is added to the path.
    Prompt::QueueAnswer(true);
    Prompt::QueueAnswer(path);
    page->SaveTemplateFile();
    tTempletParam loaded{};
    ASSERT_TRUE(LoadTemplate(path + ".json", loaded));
    EXPECT_TRUE(loaded.tProParam.m_blSave);
    EXPECT_STREQ(loaded.tChannelParam.tOSDParam.m_cOSDText, "Gate North");
    EXPECT_STREQ(loaded.tComParam.m_strNTPDomain, "ntp.example.test");
    EXPECT_EQ(loaded.tComParam.m_iNTPPort, 123);
    EXPECT_TRUE(pane.entries.last().startsWith("SUCC"));
    // The log line has the file name run straight into the operation label, with no separator
    // between them.
    EXPECT_TRUE(pane.entries.last().contains("site.jsonSave Template"));

    // Cancelled at the question: nothing is asked further.
    Prompt::ClearHistory();
    Prompt::QueueAnswer(false);
    page->SaveTemplateFile();
    // A no at the first question ends the save, so only that one prompt is recorded.
    EXPECT_EQ(Prompt::History().size(), 1u);
}

TEST_F(ParamPageTest, NetworkTestRefusesAnythingButADottedAddress)
{
    AddToRegistry("127.0.0.1 -f", 1, 0, "aa");
    AddToRegistry("127.000.0.1", 1, 0, "bb");
    MakePage();
    // With no current item the test is refused at once with a FAIL line.
    Tree()->setCurrentItem(nullptr);
    page->NetworkTest();
    EXPECT_TRUE(pane.entries.last().startsWith("FAIL"));
    // Each item, a device and a channel of the other device, yields exactly one FAIL line naming
    // the network test. The address with an extra option and the one with zero-padded parts are
    // both refused.
    for (QTreeWidgetItem* item : {Device(0), Channel(1, 0)}) {
        pane.entries.clear();
        Select(item);
        page->NetworkTest();
        ASSERT_EQ(pane.entries.size(), 1);
        EXPECT_TRUE(pane.entries.last().startsWith("FAIL"));
        EXPECT_TRUE(pane.entries.last().contains("Network parameter test!"));
    }
    // No ping window is ever created for a refused address.
    EXPECT_EQ(page->LastPingWindow(), nullptr);
}

TEST_F(ParamPageTest, CleanPluginWithoutTheScriptNamesThePathAndOpensTheFolder)
{
    MakePage();
    Prompt::QueueAnswer(true);
    // After the yes, three prompts are recorded: the question, a message naming the script's full
    // path in brackets, and a URL opening the executable's folder.
    page->CleanPlugin();
    const QString folder = GetFolderOfPath(GetExecutablePath());
    ASSERT_EQ(Prompt::History().size(), 3u);
    EXPECT_EQ(Prompt::History()[1].kind, "message");
    EXPECT_TRUE(Prompt::History()[1].text.contains("[" + folder + "Clear IE Plug-in.bat]"));
    EXPECT_EQ(Prompt::History()[2].kind, "url");
    EXPECT_EQ(Prompt::History()[2].text, QUrl::fromLocalFile(folder).toString());

    Prompt::ClearHistory();
    Prompt::QueueAnswer(false);
    // A no at the question stops there, with only the question in the history.
    page->CleanPlugin();
    EXPECT_EQ(Prompt::History().size(), 1u);
}
