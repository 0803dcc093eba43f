/*
 * Queues credential requests from devices that refused a login and shows one credentials dialog at
 * a time. Offer adds a request unless its key is already waiting, and starts asking when no dialog
 * is up. AskNext takes the front request and asks through the prompt seam; when the user entered
 * something it runs the request's retry, then schedules the next request on a zero-delay timer.
 * Ask writes the entered credentials into CredentialStore and passes the remember or forget choice
 * to a worker thread.
 */
#include "discovery/CredentialPrompter.h"

#include "common/CredentialsDialog.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "devices/CredentialStore.h"
#include "devices/RememberedCredentials.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr unsigned kTxtNotRemembered = 47010;

// The secret store may take its time: it is asked on a worker thread.
void KeepInSecretStore(const QString& key, const QString& name, const DeviceCredential& credential, bool remember)
{
    // The lambda captures its values by copy, so it does not depend on the caller's strings once
    // Offer's chain has returned.
    QThreadPool::globalInstance()->start([key, name, credential, remember] {
        RememberedCredentials& remembered = RememberedCredentials::Instance();
        // With the box unticked, an entry remembered earlier is forgotten, so unticking removes a
        // stored secret rather than just skipping the store.
        if (!remember) {
            if (remembered.IsRemembered(key))
                remembered.Forget(key);
            return;
        }
        // A failure is logged through GuiDispatch::Post on the application object, not from the
        // worker thread itself.
        if (!remembered.Remember(key, credential))
            GuiDispatch::Post(QCoreApplication::instance(),
                              [name] { WriteLogEntry(kLogFail, name, GetText(kTxtNotRemembered), 0); });
    });
}

} // namespace

CredentialPrompter::CredentialPrompter(QWidget* parent) : QObject(parent), m_parent(parent)
{
}

void CredentialPrompter::Offer(const QString& key, const QString& name, const QString& reason,
                               std::function<void()> retry)
{
    // A device that refuses again while its request waits keeps its first request and first retry;
    // the new retry is dropped.
    const bool waiting =
        std::any_of(m_waiting.begin(), m_waiting.end(), [&key](const Request& request) { return request.key == key; });
    if (waiting)
        return;
    m_waiting.push_back({key, name, reason, std::move(retry)});
    if (!m_asking)
        AskNext();
}

void CredentialPrompter::AskNext()
{
    if (m_waiting.empty())
        return;
    // The request is copied and popped only after the dialog closes. While the dialog is open the
    // key still counts as waiting, so repeat offers for that device are ignored.
    const Request request = m_waiting.front();
    m_asking = true;
    const bool entered = Ask(request);
    m_waiting.pop_front();
    // m_asking is cleared before the retry runs, so an Offer made from inside the retry starts
    // asking at once.
    m_asking = false;
    if (entered && request.retry)
        request.retry();
    // The next device once this dialog's events have settled.
    if (!m_waiting.empty())
        QTimer::singleShot(0, this, &CredentialPrompter::AskNext);
}

bool CredentialPrompter::Ask(const Request& request)
{
    CredentialStore& store = CredentialStore::Instance();
    const DeviceCredential current = store.For(request.key);
    const bool remembered = RememberedCredentials::Instance().IsRemembered(request.key);
    CredentialsDialog dialog(m_parent, request.name, request.reason, current.userName, remembered);
    // On cancel nothing is stored and the retry does not run; the request is still popped.
    if (!Prompt::Dialog(dialog))
        return false;
    QString password = dialog.TakePassword();
    const DeviceCredential entered{dialog.UserName(), SecretText(password)};
    password.fill(QChar(0)); // the only copy: wiped in place
    // This replaces the device's own credentials, so the retry logs in with what was just typed.
    store.SetOwn(request.key, entered);
    KeepInSecretStore(request.key, request.name, entered, dialog.Remember());
    return true;
}
