/*
 * Keeps one process-wide user name and password, starting from the build's default values, behind
 * a mutex; Set replaces both under one lock, and each getter returns a copy taken under the lock.
 */
#include "common/DeviceCredentials.h"

#include "common/BuildSettings.h"

DeviceCredentials& DeviceCredentials::Instance()
{
    static DeviceCredentials* credentials = new DeviceCredentials; // lives until the process ends
    return *credentials;
}

DeviceCredentials::DeviceCredentials()
    : m_userName(QString::fromLatin1(BuildSettings::kDefaultUserName)),
      m_password(QString::fromLatin1(BuildSettings::kDefaultDevicePassword))
{
}

void DeviceCredentials::Set(const QString& userName, const QString& password)
{
    std::lock_guard lock(m_mutex);
    m_userName = userName;
    m_password = password;
}

QString DeviceCredentials::UserName() const
{
    std::lock_guard lock(m_mutex);
    return m_userName;
}

QString DeviceCredentials::Password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}
