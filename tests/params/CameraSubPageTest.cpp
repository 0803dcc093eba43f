// The camera sub-page over the library double: what it reads and shows,
// what it sends as controls move, Save by camera type, live video into the
// video area, and the video key.
#include "ParamPageFixture.h"

#include "params/CLS_Decrypt.h"
#include "params/CVideoArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

using Page = CLS_ProDevParamConfig;

// Copies at most one record's worth of bytes; shorter data leaves the rest of the record zeroed.
DevLinkHDParam HdRecord(const QByteArray& bytes)
{
    DevLinkHDParam record{};
    std::memcpy(&record, bytes.constData(), std::min<std::size_t>(sizeof record, bytes.size()));
    return record;
}

} // namespace

class CameraSubPageTest : public ParamPageTest {
protected:
    // A logged-in camera with one channel, connected.
    void ConnectCamera(int stream = 0)
    {
        // The stream is written into the channel's record after login and before ConnectVideo, so
        // StartRecv is built from it.
        AddToRegistry("127.0.0.11", 2);
        MakePage();
        page->ShowCameraSubPage();
        LogInFirstDevice();
        CLS_ParamConfig::RecordOf(Channel(0, 0))->work.stream = stream;
        Select(Channel(0, 0));
        page->ConnectVideo();
    }
    // Controls are found on the camera sub-page by their numeric id.
    template <class T> T* Widget(int id) const { return FindControl<T>(Camera(), id); }
    QString LabelText(int id) const { return Widget<QLabel>(id)->text(); }
    void ScriptDevice(int brightness, int contrast, int gain, int autoGain, int exposure = 3, int dayNight = 0)
    {
        // Scripts the reads the page makes on connect. The gain value goes into both gain fields
        // and autoGain into its enable flag; target brightness 77 is what a PTZ save must send
        // back; hue 11 lets tests check that untouched values are returned as read. The template
        // index 3 is the one SaveConfirmed confirms.
        SetResult("GetHDTemplateIndex.out", 3);
        DevLinkHDParam hd{};
        hd.enable[Page::kTypeGain] = autoGain;
        hd.param1[Page::kTypeGain] = gain;
        hd.param2[Page::kTypeGain] = gain;
        hd.param1[Page::kTypeExposure] = exposure;
        hd.param1[Page::kTypeDayNight] = dayNight;
        hd.param2[Page::kTypeDayNight] = 1;
        hd.param1[Page::kTypeTargetBrightness] = 77;
        SetOutRecord("GetHDTimeRangeParam", hd);
        DevLinkVideoParam video{};
        video.brightness = static_cast<uint16_t>(brightness);
        video.contrast = static_cast<uint16_t>(contrast);
        video.hue = 11;
        SetOutRecord("GetVideoPara", video);
    }
    static int Sent(const char* name)
    {
        // Counts sends of a call by reading recorded data at index 0, 1, ... until one is empty.
        int count = 0;
        while (!Data(name, count).isEmpty())
            ++count;
        return count;
    }
    // Types of the image parameters sent from the index-th record on.
    static std::vector<int> SentTypes(int from)
    {
        // Each recorded send is decoded as an image record and only its type is kept.
        std::vector<int> types;
        for (int i = from; i < Sent("SetHDTimeRangeParam"); ++i)
            types.push_back(HdRecord(Data("SetHDTimeRangeParam", i)).paramType);
        return types;
    }
    // Saves with the device confirming; the types sent.
    std::vector<int> SaveConfirmed()
    {
        // Save waits for the device's confirmation. The timer fires 50 ms into Save, which only
        // works if Save keeps the GUI event loop running, and delivers the confirmation from a
        // thread other than the GUI thread with the same index 3 the script reports. Without it,
        // Save is logged as failed.
        const int before = Sent("SetHDTimeRangeParam");
        QTimer::singleShot(50, Camera(), [this] {
            std::thread([this] {
                int index = 3;
                page->OnParamChanged(9, 0, 116, &index);
            }).join();
        });
        Camera()->Save();
        return SentTypes(before);
    }
    // Resizes the sub-page and lays it out at once: a page that is not shown
    // gets its resize event only when shown, and its layout follows that
    // event, so without it the video area keeps its old size.
    void ResizeCamera(QSize size)
    {
        const QSize old = Camera()->size();
        Camera()->resize(size);
        QResizeEvent resized(size, old);
        QCoreApplication::sendEvent(Camera(), &resized);
        // Renders the area once after the resize event, before a test reads its picture size.
        Camera()->VideoArea()->grab();
    }
    void PresentPicture(int width, int height, unsigned bgra)
    {
        // The library double is asked to deliver one picture of the given size, filled with one
        // colour; Pump then lets the page handle it, since pictures reach the video area through
        // the event loop.
        Control<void (*)(int, int, unsigned)>("DevLinkDouble_Present")(width, height, bgra);
        Pump();
    }
};

TEST_F(CameraSubPageTest, ReadsTheDeviceValuesIntoTheControls)
{
    // Brightness 250 is above the 192 ceiling and shows as 100; contrast 128 shows as 50; gain 45
    // falls in the 40..79 band, step 2, "2X". Size index 12 in mode 0 is the 1080P entry.
    ScriptDevice(250, 128, 45, 0);
    SetResult("GetVideoNPModeEx.out", 0);
    SetResult("GetVideoSizeEx.out", 12);
    ConnectCamera();
    EXPECT_EQ(Widget<QSlider>(Page::kSliderBrightness)->value(), 100);
    EXPECT_EQ(LabelText(Page::kLabelBrightnessValue), "100");
    EXPECT_EQ(Widget<QSlider>(Page::kSliderContrast)->value(), 50);
    EXPECT_EQ(Widget<QSlider>(Page::kSliderGainStep)->value(), 2);
    EXPECT_EQ(LabelText(Page::kLabelGainText), "2X");
    EXPECT_EQ(Widget<QLineEdit>(Page::kEditResolution)->text(), "1080P(1920x1080)");
    EXPECT_EQ(Widget<QLineEdit>(Page::kEditChannelIp)->text(), "127.0.0.11");
    EXPECT_TRUE(Widget<QLineEdit>(Page::kEditResolution)->isReadOnly());
    EXPECT_TRUE(Widget<QLineEdit>(Page::kEditChannelIp)->isReadOnly());
}

TEST_F(CameraSubPageTest, SizeOutsideTheTableOrAnotherVideoSystemLeavesTheResolutionEmpty)
{
    // Index 19 is past the mode-0 table, so the field stays empty.
    ScriptDevice(128, 128, 30, 0);
    SetResult("GetVideoSizeEx.out", 19);
    SetResult("GetVideoNPModeEx.out", 0);
    ConnectCamera();
    EXPECT_EQ(Widget<QLineEdit>(Page::kEditResolution)->text(), "");
}

TEST_F(CameraSubPageTest, SlidersSendAsTheyMove)
{
    ScriptDevice(64, 0, 30, 0);
    ConnectCamera();
    // Each slider move sends the whole video record: send 0 comes from the brightness move, and
    // send 1 from the contrast move, still carrying brightness 128 and hue 11.
    Widget<QSlider>(Page::kSliderBrightness)->setValue(50);
    Widget<QSlider>(Page::kSliderContrast)->setValue(100);
    DevLinkVideoParam sent{};
    const QByteArray last = Data("SetVideoPara", 1);
    ASSERT_EQ(last.size(), static_cast<int>(sizeof sent));
    std::memcpy(&sent, last.constData(), sizeof sent);
    EXPECT_EQ(sent.brightness, 128);
    EXPECT_EQ(sent.contrast, 255);
    EXPECT_EQ(sent.hue, 11) << "the other values go back as read";

    Widget<QSlider>(Page::kSliderContrast)->setValue(1);
    std::memcpy(&sent, Data("SetVideoPara", 2).constData(), sizeof sent);
    EXPECT_EQ(sent.contrast, 3);

    // Step 6 sends value 200 with the enable flag set, in a record of type 5. The call line is
    // checked verbatim, with login id 9 first.
    Widget<QSlider>(Page::kSliderGainStep)->setValue(6);
    const DevLinkHDParam gain = HdRecord(Data("SetHDTimeRangeParam", 0));
    EXPECT_EQ(gain.paramType, 5);
    EXPECT_EQ(gain.enable[5], 1);
    EXPECT_EQ(gain.param2[5], 200);
    EXPECT_EQ(LabelText(Page::kLabelGainText), "32X");
    EXPECT_TRUE(CallLines().contains(QStringLiteral("SetHDTimeRangeParam(9,0,255,ptr,864)")));
}

TEST_F(CameraSubPageTest, PtzGainGoesToParam1WithManualExposureAndParam2WithAuto)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    // Choosing camera type 1 swaps the gain step slider for the PTZ gain slider.
    Widget<QComboBox>(Page::kListCameraType)->setCurrentIndex(1);
    EXPECT_TRUE(Widget<QSlider>(Page::kSliderPtzGain)->isVisibleTo(Camera()));
    EXPECT_FALSE(Widget<QSlider>(Page::kSliderGainStep)->isVisibleTo(Camera()));
    const struct {
        int exposureIndex, value;
        int enable, param1, param2;
    } cases[] = {{1, 90, 0, 90, 0}, {0, 91, 1, 0, 91}};
    for (const auto& c : cases) {
        Widget<QComboBox>(Page::kListExposure)->setCurrentIndex(c.exposureIndex);
        Widget<QSlider>(Page::kSliderPtzGain)->setValue(c.value);
        const DevLinkHDParam sent = HdRecord(Data("SetHDTimeRangeParam", Sent("SetHDTimeRangeParam") - 1));
        EXPECT_EQ(sent.paramType, 5);
        EXPECT_EQ(sent.enable[5], c.enable) << c.value;
        EXPECT_EQ(sent.param1[5], c.param1) << c.value;
        EXPECT_EQ(sent.param2[5], c.param2) << c.value;
        EXPECT_EQ(LabelText(Page::kLabelPtzGainValue), QString::number(c.value));
    }
}

TEST_F(CameraSubPageTest, SaveSendsOnlyGainForAnIpCameraAndAllForAPtzCamera)
{
    ScriptDevice(128, 128, 30, 0, 3, 0);
    ConnectCamera();
    // With the first camera type only gain (type 5) is saved, and the log entry reports success.
    EXPECT_EQ(SaveConfirmed(), (std::vector<int>{5}));
    EXPECT_TRUE(pane.entries.last().startsWith("SUCC"));
    EXPECT_TRUE(pane.entries.last().contains("Camera Parameter Config"));

    Widget<QComboBox>(Page::kListCameraType)->setCurrentIndex(1);
    const int before = Sent("SetHDTimeRangeParam");
    // The PTZ type saves four records in this order; the third (before + 2) is type 12 and carries
    // the target brightness 77 read at connect, with param2 255.
    EXPECT_EQ(SaveConfirmed(), (std::vector<int>{22, 18, 12, 5}));
    const DevLinkHDParam target = HdRecord(Data("SetHDTimeRangeParam", before + 2));
    EXPECT_EQ(target.param1[12], 77);
    EXPECT_EQ(target.param2[12], 255);

    // Manual exposure: no target brightness.
    Widget<QComboBox>(Page::kListExposure)->setCurrentIndex(1);
    // With manual exposure, type 12 is left out and the other three are saved in the same order.
    EXPECT_EQ(SaveConfirmed(), (std::vector<int>{22, 18, 5}));
}

TEST_F(CameraSubPageTest, SaveWithoutConfirmationIsLoggedAsFailed)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    // No confirmation is delivered, so the save is logged as failed under the same title.
    Camera()->Save();
    EXPECT_TRUE(pane.entries.last().startsWith("FAIL"));
    EXPECT_TRUE(pane.entries.last().contains("Camera Parameter Config"));
}

TEST_F(CameraSubPageTest, TheThirdStreamIsAskedForAs254With256)
{
    ScriptDevice(128, 128, 30, 0);
    // Stream 4 must be asked for as stream 254 with flags 256, on login id 9.
    ConnectCamera(4);
    DevLinkVideoClientInfo info{};
    const QByteArray bytes = Data("StartRecv");
    ASSERT_EQ(bytes.size(), static_cast<int>(sizeof info));
    std::memcpy(&info, bytes.constData(), sizeof info);
    EXPECT_EQ(info.stream, 254);
    EXPECT_EQ(info.streamFlags, 256);
    EXPECT_EQ(info.logonId, 9);
}

TEST_F(CameraSubPageTest, ARecorderChannelOnlyShowsVideo)
{
    SetResult("ProductTypeValue", kRecorderProduct);
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    // Every image control and Save are disabled for a recorder channel, yet video is still started
    // exactly once.
    for (int id : {Page::kSliderBrightness, Page::kSliderContrast, Page::kSliderGainStep, Page::kSliderPtzGain,
                   Page::kSliderTargetBrightness, Page::kListColorToGray, Page::kListDayNight, Page::kListSensitivity,
                   Page::kListExposure, Page::kListCameraType, Page::kBoxSaveToTemplate, Page::kButtonSave})
        EXPECT_FALSE(Camera()->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
    EXPECT_EQ(Calls("StartRecv("), 1);
    EXPECT_EQ(Calls("StartPlay("), 1);
}

TEST_F(CameraSubPageTest, PicturesReachTheVideoAreaOnTheGuiThread)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    Camera()->resize(900, 500);
    // A 64x48 picture in a 900x500 page is scaled with its proportions kept, so the centre is the
    // picture colour and the corner is black.
    PresentPicture(64, 48, 0xFF20C040u);
    CVideoArea* area = Camera()->VideoArea();
    ASSERT_FALSE(area->Picture().isNull());
    EXPECT_EQ(area->Picture().size(), QSize(64, 48));
    const QImage shown = area->grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_EQ(centre, QColor(0x20, 0xC0, 0x40));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black)) << "the picture keeps its proportions on black";

    Select(Channel(0, 0));
    // Disconnecting clears the picture, resets the connection id to -1 and stops receiving exactly
    // once.
    page->DisconnectVideo();
    EXPECT_TRUE(area->Picture().isNull());
    EXPECT_EQ(Camera()->ConnectionId(), -1);
    EXPECT_EQ(Calls("StopRecv("), 1);
}

TEST_F(CameraSubPageTest, TheLibraryLearnsTheAreaSizeAndFittedPicturesArePaintedAsTheyAre)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    ResizeCamera(QSize(900, 500));
    CVideoArea* area = Camera()->VideoArea();
    const QSize size = area->PictureSize();
    // SetPlaySize carries the connection id and the area's picture size. The first one must come
    // before StartPlay, so the library knows the size before it plays.
    const QStringList sent = CallLines().filter(QStringLiteral("SetPlaySize("));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(
        sent.last(),
        QStringLiteral("SetPlaySize(%1,%2,%3)").arg(Camera()->ConnectionId()).arg(size.width()).arg(size.height()));
    EXPECT_LT(CallLines().indexOf(sent.first()), CallLines().indexOf(QRegularExpression("StartPlay\\(.*")));

    // Pictures the library fitted into the area touch two of its sides and
    // are painted pixel for pixel, black only around them.
    const struct {
        QSize picture;
        bool blackCorner;
    } cases[] = {
        {size, false}, {QSize(size.width(), size.height() / 2), true}, {QSize(size.width() / 2, size.height()), true}};
    for (const auto& c : cases) {
        PresentPicture(c.picture.width(), c.picture.height(), 0xFF20C040u);
        const QImage shown = area->grab().toImage();
        const QColor green(0x20, 0xC0, 0x40);
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), green) << c.picture.width();
        EXPECT_EQ(shown.pixelColor(0, 0), c.blackCorner ? QColor(Qt::black) : green) << c.picture.width();
        const QRect painted(QPoint((size.width() - c.picture.width()) / 2, (size.height() - c.picture.height()) / 2),
                            c.picture);
        EXPECT_EQ(shown.pixelColor(painted.topLeft()), green) << c.picture.width();
        EXPECT_EQ(shown.pixelColor(painted.bottomRight()), green) << c.picture.width();
    }

    // A smaller page gives a different picture size, and that new size is sent again.
    ResizeCamera(QSize(700, 420));
    const QSize smaller = area->PictureSize();
    EXPECT_NE(smaller, size);
    EXPECT_EQ(CallLines().filter(QStringLiteral("SetPlaySize(")).last(), QStringLiteral("SetPlaySize(%1,%2,%3)")
                                                                             .arg(Camera()->ConnectionId())
                                                                             .arg(smaller.width())
                                                                             .arg(smaller.height()));
}

TEST_F(CameraSubPageTest, ALibraryWithoutThePlaySizeCallStillShowsTheScaledPicture)
{
    ScriptDevice(128, 128, 30, 0);
    // Removes SetPlaySize from the library table for this test only and puts it back before the
    // checks, so later tests find it. The full 1920x1080 picture is then kept as delivered and
    // scaled when painted.
    const auto setPlaySize = std::exchange(DevLink().SetPlaySize, nullptr);
    ConnectCamera();
    Camera()->resize(900, 500);
    PresentPicture(1920, 1080, 0xFF20C040u);
    DevLink().SetPlaySize = setPlaySize;
    CVideoArea* area = Camera()->VideoArea();
    EXPECT_EQ(Calls("SetPlaySize("), 0);
    EXPECT_EQ(area->Picture().size(), QSize(1920, 1080));
    const QImage shown = area->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0x20, 0xC0, 0x40));
}

TEST_F(CameraSubPageTest, EncryptedVideoAsksForTheKeyAndSendsIt)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    QString shownIp;
    QString key = QStringLiteral("k3y-123");
    // Replaces the dialog's run: it records the server IP shown, types the current key and
    // confirms. Changing key later changes what the next notification enters.
    Camera()->SetDecryptRunner([&](CLS_Decrypt& dialog) {
        shownIp = FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditServerIp)->text();
        FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditKey)->setText(key);
        dialog.Confirm();
        return dialog.result() == QDialog::Accepted;
    });
    Notify(9, 36);
    EXPECT_EQ(shownIp, "127.0.0.11");
    DevLinkVideoDecryptInfo sent{};
    const QByteArray bytes = Data("SetVideoDecrypt");
    ASSERT_EQ(bytes.size(), static_cast<int>(sizeof sent));
    std::memcpy(&sent, bytes.constData(), sizeof sent);
    EXPECT_STREQ(sent.key, "k3y-123");
    EXPECT_EQ(sent.channel, 0);

    // A key the record cannot hold is refused in the dialog; nothing is sent.
    key = QStringLiteral("0123456789abcdefX");
    // A 17-character key is refused in the dialog with a prompt, so the send count stays at 1.
    Notify(9, 37);
    EXPECT_EQ(Calls("SetVideoDecrypt("), 1);
    EXPECT_EQ(Prompt::LastText(), "The key can have at most 16 characters.");

    // A refused key is logged.
    key = QStringLiteral("0123456789abcdef");
    // A 16-character key is accepted, but the device returns -1; the page sends it and logs the
    // failure.
    SetResult("SetVideoDecrypt", -1);
    Notify(9, 37);
    EXPECT_EQ(Calls("SetVideoDecrypt("), 2);
    EXPECT_TRUE(pane.entries.last().contains("Set Video Decrypt Failed"));
}

TEST_F(CameraSubPageTest, LeavingThePageStopsTheVideoAndForgetsTheDevice)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    ASSERT_NE(Camera()->ConnectionId(), -1);
    // Hiding the page stops video, logs off id 9 and resets both ids to -1. After that, showing it
    // again makes no reads.
    page->show();
    page->hide();
    EXPECT_EQ(Camera()->ConnectionId(), -1);
    EXPECT_EQ(Camera()->Record().logonId, -1);
    EXPECT_TRUE(CallLines().contains("Logoff(9)"));
    const int reads = Calls("GetHDTimeRangeParam(");
    page->show();
    EXPECT_EQ(Calls("GetHDTimeRangeParam("), reads) << "nothing is read from a device logged off";
    page->hide();
}

TEST_F(CameraSubPageTest, SaveTalksToTheDeviceOffTheGuiThreadWhichKeepsRunningAndShowsItBusy)
{
    ScriptDevice(128, 128, 30, 0);
    ConnectCamera();
    Widget<QComboBox>(Page::kListCameraType)->setCurrentIndex(1); // PTZ: four settings, each one settling
    // A slow device: every write takes its time on the thread that sends it.
    const Qt::HANDLE gui = QThread::currentThreadId();
    std::atomic<int> writes{0};
    std::atomic<bool> onGuiThread{false};
    // Called on each device write: it notes whether the write ran on the GUI thread, counts it and
    // sleeps 100 ms, so the four PTZ writes take at least 400 ms.
    DeviceAccess::SetPauseFunctionForTest([&](int) {
        if (QThread::currentThreadId() == gui)
            onGuiThread = true;
        ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    auto* save = Widget<QPushButton>(Page::kButtonSave);
    int ticks = 0;
    int busyTicks = 0;
    QTimer timer;
    // The 10 ms timer only ticks while the GUI thread handles events. Ticks taken with Save
    // disabled and Saving() true show that the page showed the save as running.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!save->isEnabled() && Camera()->Saving())
            ++busyTicks;
    });
    timer.start(10);
    EXPECT_EQ(SaveConfirmed(), (std::vector<int>{22, 18, 12, 5}));
    timer.stop();
    // Restores a pause that does nothing, so later tests are not slowed.
    DeviceAccess::SetPauseFunctionForTest([](int) {});

    // At least one pause per record written; 20 ticks of 10 ms is well under the 400 ms the writes
    // take.
    EXPECT_GE(writes.load(), 4);
    EXPECT_FALSE(onGuiThread.load()) << "a device write ran on the GUI thread";
    EXPECT_GE(ticks, 20) << "the GUI thread stopped handling its timer while the device answered";
    EXPECT_GT(busyTicks, 0) << "the page did not show the save running";
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(Camera()->Saving());
    EXPECT_TRUE(pane.entries.last().startsWith("SUCC"));
}
