// The parameter configuration page and its camera sub-page over the test
// double of the device client library, with the registry filled by hand,
// scripted prompts and a captured log.
#pragma once

#include "common/CommonUiFun.h"
#include "common/Prompt.h"
#include "devices/DevLinkDoubleFixture.h"
#include "discovery/DiscoveryEngine.h"
#include "params/CLS_ParamConfig.h"
#include "params/CLS_ProDevParamConfig.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstring>
#include <memory>
#include <thread>

class ParamPageTest : public DevLinkDoubleTest {
protected:
    static constexpr int kIpCameraProduct = 208;
    static constexpr int kRecorderProduct = 0x0101;

    void SetUp() override
    {
        DevLinkDoubleTest::SetUp();
        DiscoveryEngine::Instance().ResetForTest();
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
        SetResult("ProductTypeValue", kIpCameraProduct);
    }
    void TearDown() override
    {
        page.reset();
        DiscoveryEngine::Instance().ResetForTest();
        DeviceAccess::Instance().ResetForTest();
        DevLinkDoubleTest::TearDown();
    }

    static void AddToRegistry(const char* ip, int channels, int type = 0, const char* mac = nullptr)
    {
        DeviceSearchInfo info{};
        std::strncpy(info.ip, ip, sizeof info.ip - 1);
        std::strncpy(info.mac, mac ? mac : ip, sizeof info.mac - 1);
        info.channelCount = channels;
        info.deviceType = type;
        info.servicePort = 3000;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    void MakePage()
    {
        page = std::make_unique<CLS_ParamConfig>();
        page->OnRefreshTimer();
    }
    QTreeWidget* Tree() const { return page->Tree(); }
    QTreeWidgetItem* Device(int index) const { return Tree()->topLevelItem(index); }
    QTreeWidgetItem* Channel(int device, int channel) const { return Device(device)->child(channel); }
    QStringList Labels(QTreeWidgetItem* parent) const
    {
        QStringList labels;
        for (int i = 0; i < parent->childCount(); ++i)
            labels << parent->child(i)->text(0);
        return labels;
    }
    static int State(const QTreeWidgetItem* item) { return CLS_ParamConfig::RecordOf(item)->work.logonState; }
    void Select(QTreeWidgetItem* item) { Tree()->setCurrentItem(item); }
    CLS_ProDevParamConfig* Camera() const { return page->CameraSubPage(); }

    // Delivers a notification on a thread of its own, as the library does,
    // then lets the GUI thread run what it was handed.
    void Notify(int logonId, int code, int detail = 0)
    {
        const unsigned message = static_cast<unsigned>(code) | static_cast<unsigned>(detail) << 16;
        std::thread([&] { page->OnDeviceNotice(DeviceEvents::Unpack(logonId, message, 0)); }).join();
        Pump();
    }
    static void Pump()
    {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // Logs device 0 in: the library hands out logon ID 9 and reports state 0.
    void LogInFirstDevice(int logonId = 9)
    {
        SetResult("Logon", logonId);
        SetResult("GetLogonStatus", 1);
        Select(Device(0));
        page->Login();
        Notify(logonId, 7, 0);
    }
    int Calls(const QString& prefix) const
    {
        int count = 0;
        for (const QString& line : CallLines())
            count += line.startsWith(prefix);
        return count;
    }

    std::unique_ptr<CLS_ParamConfig> page;
};
