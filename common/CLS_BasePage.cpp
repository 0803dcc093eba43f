/*
 * Gives every page empty defaults for its notification hooks, refreshes the page's texts each time
 * it is shown, and keeps Enter and Escape from reaching QDialog, whose handling would accept or
 * close it.
 */
#include "common/CLS_BasePage.h"

#include <QKeyEvent>

CLS_BasePage::CLS_BasePage(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId)
{
    // Embedded in the main window's frame, not a window of its own.
    setWindowFlags(Qt::Widget);
}

void CLS_BasePage::OnDeviceNotice(const DeviceEvents::Notice&)
{
}
void CLS_BasePage::OnReserved(int, int, int)
{
}
void CLS_BasePage::RefreshTexts(int)
{
}
void CLS_BasePage::OnParamChanged(int, int, int, void*)
{
}
void CLS_BasePage::OnActivate()
{
}
void CLS_BasePage::SetDeviceSession(DeviceLogonRecord*)
{
}
void CLS_BasePage::ApplyTexts()
{
}

void CLS_BasePage::showEvent(QShowEvent* event)
{
    // The texts are refreshed, with flag 0, before the base show handles the event.
    RefreshTexts(0);
    QDialog::showEvent(event);
}

void CLS_BasePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
