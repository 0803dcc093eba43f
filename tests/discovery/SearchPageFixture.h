// The search page over the test double of the discovery library.
#pragma once

#include "DiscoveryTestSupport.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/CLS_LanProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

// A search page over the test double, with a captured log and scripted prompts.
class SearchPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The discovery library's test double must be ready before anything else; a failure ends
        // SetUp and the test.
        ASSERT_TRUE(lanProbe.Ready());
        // Two cards, separated by a newline; the card combo lists them after Auto.
        lanProbe.setInterfaces("eth-test0\nwlan-test1");
        DiscoveryEngine::Instance().ResetForTest();
        // Prompts become scripted, so messages and dialogs go to Prompt's history and its queued
        // answers instead of the screen.
        Prompt::SetScripted(true);
        // Language and sort memory are reset because tests switch to Chinese and sort columns, and
        // both would otherwise carry into the next test.
        ApplyLanguageChoice(kLanguageEnglish);
        ResetSortMemoryForTest();
    }
    void TearDown() override
    {
        page.reset();
        DiscoveryEngine::Instance().ResetForTest();
        ApplyLanguageChoice(kLanguageEnglish);
    }
    void Add(const DeviceSearchInfo& info) { DiscoveryEngine::Instance().AddAnswer(info); }
    void Add(const DiscoveryTest::Answer& answer) { Add(DiscoveryTest::MakeInfo(answer)); }
    // Makes the page and lets its first refresh build the list.
    void MakePage()
    {
        page = std::make_unique<CLS_LanProbe>();
        // A no-op pause and an address probe that answers false for every address keep page
        // operations from waiting; tests that need real waits set their own pause afterward.
        page->SetPause([](int) {});
        page->SetAddressProbe([](const QString&) { return false; });
        page->OnRefreshTimer();
        // Prompts from the first refresh are dropped so History shows only what the test itself
        // does.
        Prompt::ClearHistory();
    }
    // 1114 is the control id of the device list.
    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), 1114); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < Rows(); ++row)
            texts << Cell(row, column);
        return texts;
    }
    void Check(int row, bool on = true)
    {
        List()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    QCheckBox* Box(int id) const { return FindControl<QCheckBox>(page.get(), id); }
    QLineEdit* Edit(int id) const { return FindControl<QLineEdit>(page.get(), id); }
    QComboBox* Combo(int id) const { return FindControl<QComboBox>(page.get(), id); }
    // Emits the header's click signal directly, the path a mouse click on the section takes, so
    // sorting works without the page being shown.
    void SortBy(int column) { emit List()->header()->sectionClicked(column); }

    DiscoveryTest::LanProbeDoubleControl lanProbe;
    DiscoveryTest::LogCapture log;
    std::unique_ptr<CLS_LanProbe> page;
};
