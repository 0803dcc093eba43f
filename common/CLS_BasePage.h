#pragma once

#include "devices/DeviceEvents.h"

#include <QDialog>

struct DeviceLogonRecord;

// Base of every page, sub-page and page-like dialog. Notifications arrive on
// library threads: an override must not touch widgets there, but post or send
// the work to its own thread (GuiDispatch) or signal the shared wait event.
class CLS_BasePage : public QDialog {
    Q_OBJECT
public:
    CLS_BasePage(int templateId, QWidget* parent);

    virtual void OnDeviceNotice(const DeviceEvents::Notice& notice);
    virtual void OnReserved(int a, int b, int c);
    virtual void RefreshTexts(int languageFlag);
    virtual void OnParamChanged(int sessionId, int channel, int paramType, void* data);
    virtual void OnActivate();
    virtual void SetDeviceSession(DeviceLogonRecord* record);
    virtual void ApplyTexts();

    int TemplateId() const { return m_templateId; }
    // The batch pages answer true while they wait for logon reports of the
    // devices they are logging in; the main window then refuses to switch
    // between them.
    virtual bool IsWaitingForLogons() const { return false; }

    int m_logonId = -1;
    int m_streamIndex = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Pages stay open: Enter and Escape never close them.
    void reject() override {}

private:
    int m_templateId;
};
