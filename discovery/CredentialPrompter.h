#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QWidget;

// Offers to enter a device's own credentials after it refused a login: one
// credentials dialog at a time (through the prompt seam), however many
// devices refuse meanwhile. What the user enters becomes the device's
// credentials (CredentialStore); with "remember" ticked it also goes to the
// desktop's secret store, off the GUI thread. Then the page's retry runs.
class CredentialPrompter : public QObject {
    Q_OBJECT
public:
    explicit CredentialPrompter(QWidget* parent);

    // key: CredentialStore::KeyOf the device; name: how the dialog names it;
    // reason: what went wrong, in words. A device already waiting is not
    // asked twice.
    void Offer(const QString& key, const QString& name, const QString& reason, std::function<void()> retry);
    bool IsAsking() const { return m_asking; }

private:
    struct Request {
        QString key;
        QString name;
        QString reason;
        std::function<void()> retry;
    };

    void AskNext();
    bool Ask(const Request& request);

    QWidget* m_parent;
    std::deque<Request> m_waiting;
    bool m_asking = false;
};
