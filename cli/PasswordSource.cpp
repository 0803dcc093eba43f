/*
 * Picks the password for each device from the sources given to Prepare, which must run before
 * PasswordFor. A password from the file or the environment is fixed once and answers for every
 * device. Otherwise the per-device store is asked first, then the prompt, whose answer or lack of
 * one is kept for all later devices.
 */
#include "cli/PasswordSource.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr qint64 kPasswordFileLimit = 4096;

// The first line, without its line end.
QString FirstLine(const QByteArray& data)
{
    // Example: "secret\r\nmore" gives "secret", dropping the rest of the data and the trailing
    // carriage return.
    QByteArray line = data.left(data.indexOf('\n') < 0 ? data.size() : data.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

bool PasswordSource::Prepare(Sources sources, QString& error)
{
    m_sources = std::move(sources);
    if (!m_sources.passwordFile.isEmpty()) {
        QFile file(m_sources.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error =
                QStringLiteral("cannot read the password file %1: %2").arg(m_sources.passwordFile, file.errorString());
            return false;
        }
        // At most the first 4096 bytes are read, and an empty file still fixes an empty password.
        m_fixed = FirstLine(file.read(kPasswordFileLimit));
        return true;
    }
    m_fixed = m_sources.environment;
    return true;
}

QString PasswordSource::PasswordFor(const DeviceTarget& target)
{
    if (m_fixed)
        return *m_fixed;
    if (m_sources.stored)
        if (const std::optional<QString> stored = m_sources.stored(target))
            return *stored;
    std::lock_guard lock(m_promptMutex);
    if (!m_prompted)
        m_prompted = m_sources.prompt ? m_sources.prompt() : std::nullopt;
    return m_prompted->value_or(QString());
}

std::optional<QString> PasswordSource::PromptOnTerminal(const QString& question)
{
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    const QByteArray prompt = question.toUtf8();
    [[maybe_unused]] const ssize_t shown = write(tty, prompt.constData(), static_cast<size_t>(prompt.size()));
    termios saved{};
    const bool quiet = tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards any input typed before echo went off.
        tcsetattr(tty, TCSAFLUSH, &silent);
    }
    QByteArray line;
    char c = 0;
    while (read(tty, &c, 1) == 1 && c != '\n')
        line.append(c);
    if (quiet)
        tcsetattr(tty, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is moved on here.
    [[maybe_unused]] const ssize_t ended = write(tty, "\n", 1);
    close(tty);
    const QString password = QString::fromUtf8(line);
    // Wipes the raw bytes once the string holds them.
    line.fill('\0');
    return password;
}
