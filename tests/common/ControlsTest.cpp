#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/GridLineDelegate.h"
#include "common/ListRowDelegate.h"
#include "common/MVFilterEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(DataTipList, RowTipAndHitTest)
{
    CDataTipListCtrl list;
    list.setColumnCount(3);
    list.setHeaderLabels({"title1", "title2", "title3"});
    new QTreeWidgetItem(&list, QStringList{"a", "b", "c"});
    list.resize(400, 300);
    list.show();
    EXPECT_EQ(list.RowTipText(0), QStringLiteral("title1: a title2: b title3: c"));
    const QRect row = list.visualItemRect(list.topLevelItem(0));
    EXPECT_EQ(list.OnToolHitTest(row.center()), 1);
    EXPECT_EQ(list.OnToolHitTest(QPoint(5, row.bottom() + 40)), -1); // below the last row
    EXPECT_EQ(list.OnToolHitTest(QPoint(-5, -5)), -1);
}

TEST(DataTipList, TitlesAreCutTo80Characters)
{
    CDataTipListCtrl list;
    list.setColumnCount(1);
    list.setHeaderLabels({QString(100, u't')});
    new QTreeWidgetItem(&list, QStringList{"v"});
    EXPECT_EQ(list.RowTipText(0), QString(80, u't') + QStringLiteral(": v"));
}

// A list whose first row is Latin text must still fit a Chinese row below
// it: uniform row heights take the height of the first row.
TEST(DataTipList, LatinFirstRowLeavesRoomForChinese)
{
    for (const bool gridLines : {false, true}) {
        CDataTipListCtrl list;
        if (gridLines)
            list.setItemDelegate(new GridLineDelegate(&list));
        list.setColumnCount(1);
        new QTreeWidgetItem(&list, QStringList{"Device Login"});
        new QTreeWidgetItem(&list, QStringList{QStringLiteral("\u8bbe\u5907\u767b\u5f55 review_shots")});
        list.resize(400, 300);
        list.show();
        const int needed = ListRowDelegate::MixedLineHeight(list.font());
        EXPECT_GE(list.visualItemRect(list.topLevelItem(1)).height(), needed) << "grid lines " << gridLines;
    }
}

TEST(FilterEdit, KeepsTextWithinTheLimit)
{
    MVFilterEdit edit;
    edit.SetLimit(4);
    edit.setText("1234");
    edit.setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));

    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_9);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    EXPECT_EQ(edit.cursorPosition(), 4);

    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    QTest::keyClick(&edit, Qt::Key_7);
    EXPECT_EQ(edit.text(), QStringLiteral("1237"));
}

TEST(ListSorting, DirectionMemoryAndNumericColumns)
{
    ResetSortMemoryForTest();
    CDataTipListCtrl list;
    list.setColumnCount(2);
    for (const char* n : {"10", "9", "100"})
        new QTreeWidgetItem(&list, QStringList{n, n});
    ListSortState state;
    state.list = &list;
    state.numericColumns = {1, 0};
    auto column = [&](int c) {
        QStringList texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts << list.topLevelItem(i)->text(c);
        return texts.join(u' ');
    };
    SortListByColumn(0, state); // first click on column 0: descending
    EXPECT_EQ(state.descending, 1);
    EXPECT_EQ(column(0), QStringLiteral("100 10 9"));
    SortListByColumn(0, state);
    EXPECT_EQ(column(0), QStringLiteral("9 10 100"));
    SortListByColumn(1, state); // another column starts ascending, compared as text
    EXPECT_EQ(state.descending, 0);
    EXPECT_EQ(column(1), QStringLiteral("10 100 9"));
}

TEST(CutOffCaption, WideCaptionInNarrowControl)
{
    QPushButton wide(QStringLiteral("A very long caption that cannot fit"));
    wide.resize(60, 30);
    EXPECT_TRUE(IsTextCutOff(&wide));
    QLabel narrow(QStringLiteral("ok"));
    narrow.resize(200, 30);
    EXPECT_FALSE(IsTextCutOff(&narrow));
    EXPECT_FALSE(IsTextCutOff(nullptr));
}
