#pragma once

#include <QString>

#include <mutex>

// The user name and password that pages log in to devices with. The main
// window writes them whenever its password field changes; pages read them
// at the moment they use them, so a change made while a page is shown
// counts at once. Lives until the process ends.
class DeviceCredentials {
public:
    static DeviceCredentials& Instance();

    void Set(const QString& userName, const QString& password);
    QString UserName() const;
    QString Password() const;

private:
    DeviceCredentials();

    mutable std::mutex m_mutex;
    QString m_userName;
    QString m_password;
};
