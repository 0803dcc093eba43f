// The search page against the test double of the discovery library: list,
// filters, sorting, colours, select-all, export, web page, result messages.
#include "SearchPageFixture.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DeviceNameTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using DiscoveryTest::Answer;
using DiscoveryTest::MakeInfo;

namespace {
class SearchPageTest : public SearchPageFixture {};
} // namespace

TEST_F(SearchPageTest, ColumnsShowTheirTitlesAndTheDeviceTexts)
{
    // The third field is the device type code; cell 14 shows its name, GetDeviceTypeName(18).
    DeviceSearchInfo info = MakeInfo({"192.168.1.20", "00:AA:BB:CC:DD:EE", 18});
    // The version shows with its commas turned into dots and the line end dropped: "2,0,1\r\n"
    // becomes "2.0.1".
    std::strcpy(info.ocxVersion, "2,0,1\r\n");
    Add(info);
    MakePage();
    ASSERT_EQ(List()->columnCount(), 16);
    for (int column = 0; column < 16; ++column) {
        EXPECT_EQ(List()->headerItem()->text(column),
                  GetText(DeviceListRows::kTitleTexts[static_cast<size_t>(column)]));
        // kWidths is a minimum: a column may be wider than its listed width but not narrower.
        EXPECT_GE(List()->header()->sectionSize(column), DeviceListRows::kWidths[static_cast<size_t>(column)]);
    }
    EXPECT_EQ(List()->headerItem()->text(7), QStringLiteral("Runtime(s)"));
    ASSERT_EQ(Rows(), 1);
    DeviceRecord record;
    record.info = info;
    // RowTexts gives the expected cells; its second argument is the number shown in column 0, 1
    // for the first row.
    const QStringList expected = DeviceListRows::RowTexts(record, 1);
    EXPECT_EQ(Column(0), QStringList{QStringLiteral("1")});
    for (int column = 0; column < 16; ++column)
        EXPECT_EQ(Cell(0, column), expected[column]) << column;
    EXPECT_EQ(Cell(0, 11), QStringLiteral("2.0.1"));
    EXPECT_EQ(Cell(0, 14), GetDeviceTypeName(18));
    EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    ASSERT_NE(page->RecordOfRow(0), nullptr);
    EXPECT_STREQ(page->RecordOfRow(0)->info.mac, "00:AA:BB:CC:DD:EE");
    // RecordOfRow maps list row 0 back to the added device, whose stored rowIndex matches that
    // row.
    EXPECT_EQ(page->RecordOfRow(0)->rowIndex, 0);
}

TEST_F(SearchPageTest, CaptionsAndBoxesFollowTheLanguage)
{
    MakePage();
    // Each pair is a control id and the text id of its caption; the same list is checked again
    // after the switch to Chinese.
    const std::pair<int, unsigned> captions[] = {{1106, 3012}, {1107, 3013}, {1011, 2013}, {1108, 3021},
                                                 {1032, 3016}, {1034, 3017}, {1035, 3018}, {1110, 3023},
                                                 {1121, 295},  {1002, 3014}, {1004, 3015}, {1039, 3022}};
    auto checkCaptions = [&] {
        for (const auto& [id, text] : captions) {
            QWidget* control = FindControl<QWidget>(page.get(), id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(CaptionOf(control), GetText(text)) << id;
            EXPECT_FALSE(GetText(text).isEmpty()) << id;
        }
    };
    checkCaptions();
    EXPECT_EQ(Box(1106)->text(), QStringLiteral("Select All"));
    QComboBox* types = Combo(1038);
    // 21 entries: All Devices at index 0, then type codes 0 through 19 at index code + 1.
    ASSERT_EQ(types->count(), 21);
    EXPECT_EQ(types->itemText(0), QStringLiteral("All Devices"));
    for (int code = 0; code < 20; ++code)
        EXPECT_EQ(types->itemText(code + 1), GetDeviceTypeName(code));
    QComboBox* cards = Combo(1033);
    EXPECT_EQ(cards->count(), 3);
    EXPECT_EQ(cards->itemText(0), QStringLiteral("Auto"));
    EXPECT_EQ(cards->itemText(1), QStringLiteral("eth-test0"));
    EXPECT_EQ(cards->itemText(2), QStringLiteral("wlan-test1"));

    // Choosing the second card before the switch checks that rebuilding the texts keeps the
    // current card.
    cards->setCurrentIndex(2);
    ApplyLanguageChoice(kLanguageChinese);
    // Switching the language alone does not change the page; RefreshTexts rebuilds the captions,
    // the combo items and the headers.
    page->RefreshTexts(0);
    checkCaptions();
    EXPECT_EQ(types->itemText(0), GetText(3036));
    EXPECT_EQ(types->itemText(1), QStringLiteral("视频服务器"));
    EXPECT_EQ(cards->itemText(0), GetText(3027));
    EXPECT_EQ(cards->currentIndex(), 2);
    EXPECT_EQ(List()->headerItem()->text(1), GetText(3001));
    // Guards against the Chinese and English header texts being the same, which would make the
    // check above pass vacuously.
    EXPECT_NE(GetText(3001), QStringLiteral("Mac Address"));
}

TEST_F(SearchPageTest, RefreshTellsTheLibraryTheCardThenBuildsLater)
{
    Add({"192.168.1.5", "AA"});
    MakePage();
    // The first refresh registers for notifications; reset then clears the recorded calls so only
    // the card change's calls remain.
    EXPECT_TRUE(lanProbe.Calls().contains(QStringLiteral("SetCommonNotify(0)")));
    lanProbe.reset();
    Combo(1033)->setCurrentIndex(1); // a card change refreshes
    // Each card change calls SetNetInterface(2) before the chosen card, whose number is the combo
    // index less one: index 1 gives 0, and Auto at index 0 gives -1.
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("SetNetInterface")),
              (QStringList{QStringLiteral("SetNetInterface(2)"), QStringLiteral("SetNetInterface(0)")}));
    // A refresh empties the list at once and rebuilds it only when the refresh timer fires.
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(page->IsRefreshPending());
    page->OnRefreshTimer();
    EXPECT_FALSE(page->IsRefreshPending());
    EXPECT_EQ(Rows(), 1);

    lanProbe.reset();
    Combo(1033)->setCurrentIndex(0);
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("SetNetInterface")),
              (QStringList{QStringLiteral("SetNetInterface(2)"), QStringLiteral("SetNetInterface(-1)")}));
}

TEST_F(SearchPageTest, OnvifDevicesShowOnlyWithTheBoxTickedWhateverTheFilter)
{
    Add({"192.168.1.1", "A", 0});
    Add({"192.168.1.2", "B", 19});
    Add({"192.168.1.3", "C", 4});
    MakePage();
    // The type 19 row stays hidden while the ONVIF box is clear.
    EXPECT_EQ(Column(2), (QStringList{"192.168.1.1", "192.168.1.3"}));
    // Index 20 selects type 19, the ONVIF type, yet with the box clear the list stays empty.
    Combo(1038)->setCurrentIndex(20); // ONVIF
    EXPECT_EQ(page->TypeFilter(), 19);
    page->OnRefreshTimer();
    EXPECT_EQ(Rows(), 0);

    Combo(1038)->setCurrentIndex(0);
    // Ticking the box shows the progress dialog and leaves a refresh pending; firing the timer
    // builds the list and hides the dialog.
    Box(1107)->click();
    CLS_StartBatchSet* progress = page->ProgressDialog();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), GetText(2000));
    EXPECT_EQ(FindControl<QLabel>(progress, 1120)->text(), GetText(3020));
    EXPECT_TRUE(page->IsRefreshPending());
    page->OnRefreshTimer();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(Column(2), (QStringList{"192.168.1.1", "192.168.1.2", "192.168.1.3"}));
    EXPECT_EQ(Cell(1, 14), QStringLiteral("ONVIF"));
}

TEST_F(SearchPageTest, TypeFilterShowsTheTypeOfItsIndexLessOne)
{
    Add({"192.168.1.1", "A", 0});
    Add({"192.168.1.2", "B", 4});
    Add({"192.168.1.3", "C", 4});
    // Type 20 has no name, so its cell reads Unknown type and follows the language like any other
    // cell.
    Add({"192.168.1.4", "D", 20});
    MakePage();
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(3, 14), QStringLiteral("Unknown type"));
    // Rows already listed follow a language switch.
    ApplyLanguageChoice(kLanguageChinese);
    page->RefreshTexts(kLanguageChinese);
    EXPECT_EQ(Cell(3, 14), QStringLiteral("未知类型"));
    EXPECT_EQ(Cell(0, 14), QStringLiteral("视频服务器"));
    ApplyLanguageChoice(kLanguageEnglish);
    page->RefreshTexts(kLanguageEnglish);
    // Index 5 selects type 4; the two matching rows are renumbered 1 and 2 in column 0.
    Combo(1038)->setCurrentIndex(5);
    EXPECT_EQ(page->TypeFilter(), 4);
    page->OnRefreshTimer();
    EXPECT_EQ(Column(2), (QStringList{"192.168.1.2", "192.168.1.3"}));
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
}

TEST_F(SearchPageTest, StoppingTheOnvifSearchLeavesTheListEmpty)
{
    Add({"192.168.1.1", "A", 0});
    MakePage();
    ASSERT_EQ(Rows(), 1);
    Box(1107)->click();
    CLS_StartBatchSet* progress = page->ProgressDialog();
    ASSERT_TRUE(progress->isVisible());
    // Cancelling the progress dialog drops the pending refresh and sets the stop flag, so the list
    // the refresh emptied is never rebuilt.
    progress->Cancel();
    EXPECT_FALSE(page->IsRefreshPending());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->StopFlag());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(SearchPageTest, NumericColumnsSortAsNumbersOthersAsText)
{
    // The second field is the MAC, so column 1 names each device by its channel count, which makes
    // the sort order easy to read.
    DeviceSearchInfo nine = MakeInfo({"192.168.1.1", "9"});
    nine.channelCount = 9;
    nine.servicePort = 9000;
    DeviceSearchInfo ten = MakeInfo({"192.168.1.2", "10"});
    ten.channelCount = 10;
    ten.servicePort = 10000;
    DeviceSearchInfo two = MakeInfo({"192.168.1.3", "2"});
    two.channelCount = 2;
    two.servicePort = 2000;
    Add(nine);
    Add(ten);
    Add(two);
    MakePage();
    // These columns carry the channel count and the service port and sort as numbers, 2, 9, 10,
    // where text would give 10, 2, 9; sort memory is reset per column so the first click ascends
    // and the second reverses.
    for (int column : {6, 12}) {
        ResetSortMemoryForTest();
        SortBy(column);
        EXPECT_EQ(Column(1), (QStringList{"2", "9", "10"})) << column;
        SortBy(column);
        EXPECT_EQ(Column(1), (QStringList{"10", "9", "2"})) << column;
    }
    List()->clearSelection();
    List()->topLevelItem(1)->setSelected(true);
    const QString selectedMac = Cell(1, 1);
    // MAC is a text column, compared character by character: "10" before "2" before "9".
    SortBy(1); // MAC: text
    EXPECT_EQ(Column(1), (QStringList{"10", "2", "9"}));
    // The selection follows the selected item through the sort, not its position.
    ASSERT_EQ(List()->selectedItems().size(), 1); // the selection survives the sort
    EXPECT_EQ(List()->selectedItems().first()->text(1), selectedMac);
    ResetSortMemoryForTest();
    // Column 0 is the exception: its first click sorts descending, giving 3, 2, 1.
    SortBy(0); // the first click on column 0 sorts descending
    EXPECT_EQ(Column(0), (QStringList{"3", "2", "1"}));
}

TEST_F(SearchPageTest, ConflictingDevicesAreRed)
{
    Add({"192.168.1.7", "AA"});
    Add({"192.168.1.7", "BB"}); // the same IP from another MAC
    Add({"192.168.1.8", "CC"});
    Add({"192.168.1.9", "CC"}); // the same MAC from another IP
    MakePage();
    ASSERT_EQ(Rows(), 4);
    const QColor red(255, 0, 0);
    // Only the later device of each pair is red, in all 16 columns: row 1 shares row 0's IP under
    // another MAC, and row 3 shares row 2's MAC under another IP.
    const bool expectedRed[] = {false, true, false, true};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(List()->topLevelItem(row)->foreground(column).color() == red, expectedRed[row])
                << row << "," << column;
}

TEST_F(SearchPageTest, SelectAllFollowsTheRows)
{
    Add({"192.168.1.1", "A"});
    Add({"192.168.1.2", "B"});
    MakePage();
    // The box checks every row, then mirrors the rows: clearing one row clears it, and checking
    // all rows again ticks it.
    Box(1106)->click();
    EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(List()->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Box(1106)->isChecked());
    Check(1, false);
    EXPECT_FALSE(Box(1106)->isChecked());
    Check(1, true);
    EXPECT_TRUE(Box(1106)->isChecked());
    Box(1106)->click();
    EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(Box(1106)->isChecked());

    // With the engine emptied, a refresh leaves no rows, and the box stays clear rather than
    // counting an empty list as all checked.
    DiscoveryEngine::Instance().ResetForTest();
    page->Refresh();
    page->OnRefreshTimer();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Box(1106)->isChecked());
}

TEST_F(SearchPageTest, FieldsFollowTheCurrentRow)
{
    Add({"192.168.1.1", "A"});
    DeviceSearchInfo second = MakeInfo({"192.168.1.2", "B"});
    second.servicePort = 3100;
    second.clientPort = 6100;
    second.httpPort = 8080;
    std::strcpy(second.factoryId, "FID-2");
    Add(second);
    MakePage();
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("A")); // row 0 after the build
    page->show();
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Down); // the keyboard moves the highlight, the fields follow
    ASSERT_EQ(List()->currentItem(), List()->topLevelItem(1));
    // Control ids with the text each field must show for the second device; the last entry,
    // nullptr, is compared against GetModelName(0x100).
    const std::pair<int, const char*> fields[] = {
        {1020, "B"},           {1010, "192.168.1.2"}, {1012, "192.168.1.2"}, {1024, "255.255.255.0"},
        {1025, "192.168.1.1"}, {1026, "8.8.8.8"},     {1021, "3100"},        {1022, "6100"},
        {1023, "8080"},        {1029, "FID-2"},       {1027, nullptr},
    };
    for (const auto& [id, text] : fields)
        EXPECT_EQ(Edit(id)->text(), text ? QString::fromLatin1(text) : GetModelName(0x100)) << id;
    // Fields that show the device are read-only, readable and drawn as such.
    for (int id : {1010, 1020, 1029}) {
        EXPECT_TRUE(Edit(id)->isEnabled()) << id;
        EXPECT_TRUE(Edit(id)->isReadOnly()) << id;
        EXPECT_EQ(Edit(id)->palette().color(QPalette::Base), Edit(id)->palette().color(QPalette::Window)) << id;
    }
    EXPECT_NE(Edit(1012)->palette().color(QPalette::Base), Edit(1012)->palette().color(QPalette::Window));
    EXPECT_TRUE(Edit(1027)->isHidden());

    QTest::keyClick(List(), Qt::Key_Up);
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("A"));
    // Ticking a box moves the current row to it, and the fields follow.
    Check(1); // ticking a row's box makes it the current row
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(1));
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("B"));
    // A click elsewhere moves the highlight; the fields keep the ticked
    // device, the one the buttons act on.
    List()->setCurrentItem(List()->topLevelItem(0));
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("B"));
    Check(1, false); // no tick left: the highlighted row acts
    EXPECT_EQ(Edit(1020)->text(), QStringLiteral("A"));
}

TEST_F(SearchPageTest, PortFieldsRefuseLetters)
{
    Add({"192.168.1.1", "A"});
    MakePage();
    // A letter in the text brings one warning, and the field returns to its previous value, 80
    // from the device.
    Edit(1023)->setText(QStringLiteral("80a"));
    // The check runs through the event loop, so events are processed before History is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].text, QStringLiteral("Please input integer!"));
    EXPECT_EQ(Prompt::History()[0].caption, GetText(284));
    EXPECT_EQ(Prompt::History()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(Edit(1023)->text(), QStringLiteral("80"));
    Edit(1021)->setText(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompt::History().size(), 1u); // an empty text passes

    // Typed keys: the previous value comes back, and the message once for a burst of keys.
    Prompt::ClearHistory();
    page->show();
    QLineEdit* port = Edit(1022);
    port->setText(QStringLiteral("6000"));
    port->setFocus();
    // The cursor goes to the end so that the typed keys append.
    port->end(false);
    // Keys typed in one burst before events are processed are undone together, back to 6000, with
    // a single message; a digit typed afterwards is kept, giving 60007.
    QTest::keyClicks(port, QStringLiteral("a1b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(port->text(), QStringLiteral("6000"));
    EXPECT_EQ(Prompt::History().size(), 1u);
    QTest::keyClicks(port, QStringLiteral("7"));
    QCoreApplication::processEvents();
    EXPECT_EQ(port->text(), QStringLiteral("60007"));
    EXPECT_EQ(Prompt::History().size(), 1u);
}

TEST_F(SearchPageTest, RefreshAndFiltersClearTheSortArrow)
{
    Add({"192.168.1.1", "B"});
    Add({"192.168.1.2", "A"});
    MakePage();
    // Three ways to rebuild, the timer, the Refresh button and the type filter; each must hide the
    // sort arrow that a click set.
    for (const auto& rebuild : std::vector<std::function<void()>>{
             [this] { page->OnRefreshTimer(); },
             [this] { FindControl<QPushButton>(page.get(), CLS_LanProbe::kBtnRefresh)->click(); },
             [this] { Combo(CLS_LanProbe::kComboType)->setCurrentIndex(1); },
         }) {
        SortBy(1);
        ASSERT_TRUE(List()->header()->isSortIndicatorShown());
        rebuild();
        EXPECT_FALSE(List()->header()->isSortIndicatorShown());
        // The filter goes back to All Devices so the next pass starts with both rows.
        Combo(CLS_LanProbe::kComboType)->setCurrentIndex(0);
    }
}

TEST_F(SearchPageTest, ExportWritesTheHeaderAndTheRowsAsShownQuotingDeviceTexts)
{
    DeviceSearchInfo first = MakeInfo({"192.168.1.2", "AA"});
    // A comma and quotes in the factory id force CSV quoting, with each inner quote doubled.
    std::strcpy(first.factoryId, "Factory, \"North\"");
    std::strcpy(first.ocxVersion, "3,1,0\r\n");
    Add(first);
    Add({"192.168.1.1", "BB"});
    MakePage();
    SortBy(2);
    // The second click reverses the order, so the export must follow the shown order, with the .2
    // device first.
    SortBy(2); // descending: the rows now stand in the other order than built
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices"));
    // The path is given without an extension; the export adds .csv.
    Prompt::QueueAnswer(path);
    FindControl<QPushButton>(page.get(), 1108)->click();
    QFile file(path + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, the final line feed
    QStringList titles;
    for (unsigned text : DeviceListRows::kTitleTexts)
        titles << GetText(text);
    EXPECT_EQ(lines[0], titles.join(u','));
    // Column 0 keeps the number given at the build, where rows stood in address order, so the .2
    // device is 2; the version "3,1,0\r\n" is written as 3.1.0 and needs no quotes.
    EXPECT_EQ(lines[1], QStringLiteral("2,AA,192.168.1.2,255.255.255.0,192.168.1.1,8.8.8.8,4,120,"
                                       "\"Factory, \"\"North\"\"\",%1,K 2.1,3.1.0,3000,6000,%2,80")
                            .arg(GetModelName(0x100), GetDeviceTypeName(0)));
    EXPECT_EQ(lines[2], QStringLiteral("1,BB,192.168.1.1,255.255.255.0,192.168.1.1,8.8.8.8,4,120,"
                                       "FID-0001,%1,K 2.1,1.0.0.1,3000,6000,%2,80")
                            .arg(GetModelName(0x100), GetDeviceTypeName(0)));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(Prompt::History().back().kind, QStringLiteral("save"));
    // A success is logged once, with the file name as written.
    EXPECT_EQ(log.Count("SUCC", path + QStringLiteral(".csv"), GetText(3021)), 1);
}

TEST_F(SearchPageTest, ExportOfAnEmptyListWritesTheHeaderOnlyAndBadPathsNothing)
{
    MakePage();
    QTemporaryDir dir;
    // A path that already ends in .csv is used as given, without a second extension.
    const QString path = dir.filePath(QStringLiteral("empty.csv"));
    Prompt::QueueAnswer(path);
    page->Export();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An empty list still writes the header line, one line feed in all.
    EXPECT_EQ(file.readAll().count('\n'), 1);

    const QString bad = dir.filePath(QStringLiteral("missing/folder/x.csv"));
    Prompt::QueueAnswer(bad);
    page->Export();
    EXPECT_EQ(log.Count("FAIL", bad, GetText(3021)), 1); // the user learns that nothing was written
    Prompt::QueueAnswer(QString());                      // cancelled
    page->Export();
    // Each of the three exports asked only through a save prompt, so neither the failure nor the
    // cancel showed a message box.
    for (const auto& asked : Prompt::History())
        EXPECT_EQ(asked.kind, QStringLiteral("save"));
}

TEST_F(SearchPageTest, EnterIeOpensTheFirstSelectedDevicesPageForDottedAddressesOnly)
{
    Add({"1.2.3.4;x", "BB"}); // not an address: sorts first
    Add({"192.168.1.20", "AA"});
    Add({"192.168.1.30", "CC"});
    MakePage();
    ASSERT_EQ(Column(2), (QStringList{"1.2.3.4;x", "192.168.1.20", "192.168.1.30"}));
    List()->clearSelection();
    page->OpenDeviceWebPage(); // nothing selected
    List()->topLevelItem(0)->setSelected(true);
    page->OpenDeviceWebPage(); // the first selected row holds no dotted address
    EXPECT_TRUE(Prompt::History().empty());

    List()->clearSelection();
    List()->topLevelItem(2)->setSelected(true);
    List()->topLevelItem(1)->setSelected(true);
    // Row 2 is selected first, yet the page opens row 1's address: the first selected row in list
    // order counts, not the order of selection.
    page->OpenDeviceWebPage();
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].kind, QStringLiteral("url"));
    EXPECT_EQ(Prompt::History()[0].text, QStringLiteral("http://192.168.1.20"));
    EXPECT_EQ(CLS_LanProbe::EnterIeCaption(), QStringLiteral("Enter IE"));
    // A successful open logs nothing.
    EXPECT_TRUE(log.lines.isEmpty());

    Prompt::SetDesktopOpens(false); // no browser installed
    page->OpenDeviceWebPage();
    // When the desktop cannot open the address, one failure is logged with text 4614 followed by
    // the URL.
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.20"), GetText(4614) + QStringLiteral("http://192.168.1.20")),
              1);
    Prompt::SetDesktopOpens(true);
}

TEST_F(SearchPageTest, OperationResultsShowAsTheyArrive)
{
    MakePage();
    OperationResultInfo result{};
    // A zero-initialised result reports Succeeded with an information icon; setting the result to
    // 3 reports Failed with a warning icon.
    result.command = LANPROBE_OP_REBOOT;
    lanProbe.deliver(0, &result);
    result.result = 3;
    lanProbe.deliver(0, &result);
    // Delivered results show only once events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(Prompt::History().size(), 2u);
    EXPECT_EQ(Prompt::History()[0].text, QStringLiteral("Succeeded"));
    EXPECT_EQ(Prompt::History()[1].text, QStringLiteral("Failed"));
    EXPECT_EQ(Prompt::History()[1].caption, GetText(40032));
    EXPECT_EQ(Prompt::History()[0].icon, QMessageBox::Information);
    EXPECT_EQ(Prompt::History()[1].icon, QMessageBox::Warning);
}

TEST_F(SearchPageTest, CutOffFieldsShowTheirWholeTextAsTooltip)
{
    DeviceSearchInfo info = MakeInfo({"192.168.1.2", "AA"});
    std::strcpy(info.factoryId, "A-VERY-LONG-FACTORY-IDENTIFIER-0123456789");
    Add(info);
    MakePage();
    page->show();
    QLineEdit* edit = Edit(1029);
    // A 40-pixel width cuts off the long identifier, which the assertion confirms before the
    // tooltip is asked for.
    edit->setFixedWidth(40);
    QCoreApplication::processEvents();
    ASSERT_TRUE(IsTextCutOff(edit));
    // A tooltip help event at a point inside the field, as hovering would send, must show the
    // whole text.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(edit, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("A-VERY-LONG-FACTORY-IDENTIFIER-0123456789"));
    // The tooltip is hidden so it does not stay up into later tests.
    QToolTip::hideText();
}
