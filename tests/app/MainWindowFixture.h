// The real main window over the test doubles of the device libraries.
#pragma once

#include "app/CQuellmarkDlg.h"
#include "common/AppSettings.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DiscoveryEngine.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// Each test starts from unloaded libraries, a clean prompt script, nothing
// remembered from an earlier window and English, whatever the desktop of
// the test machine speaks.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadDevLinkSDKForTest();
        UnloadLanProbeForTest();
        DiscoveryEngine::Instance().ResetForTest();
        Prompt::SetScripted(true);
        QFile::remove(AppSettings::FilePath());
        SetStartLanguage(kLanguageEnglish);
        ApplyLanguageChoice(kLanguageEnglish);
    }
    void TearDown() override
    {
        SetStartLanguage(-1);
        ApplyLanguageChoice(kLanguageEnglish);
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        DiscoveryEngine::Instance().ResetForTest();
        QFile::remove(AppSettings::FilePath());
    }
    // A window that loads the doubles of one variant folder ("full", "v99", ...).
    static std::unique_ptr<CQuellmarkDlg> MakeWindow(const char* variant)
    {
        auto window = std::make_unique<CQuellmarkDlg>();
        window->SetLibraryFolder(TestSupport::DoublesFolder(variant));
        window->SetSettleTimeMs(0);
        return window;
    }
};
