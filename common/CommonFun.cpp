/*
 * Helpers shared by the pages: a lazily created process-wide wait event, two waits that keep the
 * Qt event loop running (polling an event against a deadline, or running work on a worker thread
 * until it ends), and small text, number and IPv4 checks used when reading typed values.
 */
#include "common/CommonFun.h"

#include "common/WaitEvent.h"
#include "lanprobe/wire/WireAddressProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {
constexpr int kSettleAfterSignalMs = 400;
std::unique_ptr<WaitEvent> g_waitEvent;
} // namespace

WaitEvent* GetWaitEvent()
{
    // Created on first use and kept until CloseWaitEvent; a call after that creates a new one.
    if (!g_waitEvent)
        g_waitEvent = std::make_unique<WaitEvent>();
    return g_waitEvent.get();
}

void CloseWaitEvent()
{
    g_waitEvent.reset();
}

int WaitWithMessages(WaitEvent* event, int milliseconds)
{
    // Each pass handles events for up to 5 ms and then sleeps up to 10 ms on the event, so a
    // signal is taken within about one slice.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (event && event->TryTake()) {
            // The settle pause keeps the user interface responsive as well: a
            // batch run settles once per device.
            WaitWithMessages(nullptr, kSettleAfterSignalMs);
            return 0;
        }
        if (QCoreApplication::closingDown())
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Sleep on the event rather than spin: a signal ends the pause at once.
        const int slice = static_cast<int>(qMin<qint64>(10, deadline.remainingTime()));
        if (event && slice > 0)
            event->WaitSignalled(slice);
        else if (slice > 0)
            QThread::msleep(static_cast<unsigned long>(slice));
    }
    return -1;
}

void RunWithMessages(const std::function<void()>& work)
{
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    // The worker holds the work and the promise by reference; both outlive it because the loop
    // below does not leave until the future is ready and the thread is joined.
    std::thread worker([&work, &finished] {
        work();
        finished.set_value();
    });
    // Events are handled until the work ends, also while the application
    // quits: the work refers to the caller's data.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // This wait returns as soon as the work ends, so the loop reacts within 10 ms without
        // spinning.
        done.wait_for(std::chrono::milliseconds(10));
    }
    worker.join();
}

QString NormalisedMac(const QString& mac)
{
    // Example: " aa-bb-cc-dd-ee-ff " becomes "AA:BB:CC:DD:EE:FF".
    return mac.trimmed().toUpper().replace(u'-', u':');
}

QString IntToText(int value)
{
    return QString::number(value);
}

long long LeadingNumber(const QString& text)
{
    long long value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        // Clamping at each digit keeps value * 10 far from overflowing long long: "12ab" gives 12,
        // "99999999999" gives INT_MAX.
        value = std::min<long long>(value * 10 + (c.unicode() - u'0'), INT_MAX);
    }
    return value;
}

bool IsAllDigits(const QString& text)
{
    // An empty text counts as all digits.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool ContainsAnyOf(const QString& text, const QString& characters)
{
    for (QChar c : characters)
        if (text.contains(c))
            return true;
    return false;
}

bool IsInRange(long long value, long long low, long long high)
{
    return low <= value && value <= high;
}

bool IsNotEmpty(const QString& text)
{
    return !text.isEmpty();
}

bool ParseIpv4(const QString& text, quint32* address)
{
    in_addr parsed{};
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty() || inet_pton(AF_INET, bytes.constData(), &parsed) != 1)
        return false;
    const quint32 host = ntohl(parsed.s_addr);
    if (host == 0xFFFFFFFFu)
        return false;
    if (address)
        *address = host;
    return true;
}

int CheckIpMaskGateway(const QString& address, const QString& mask, const QString& gateway)
{
    quint32 ip = 0, net = 0, gw = 0;
    const bool ipOk = ParseIpv4(address, &ip);
    const bool maskOk = ParseIpv4(mask, &net);
    const bool gwOk = ParseIpv4(gateway, &gw);
    // All-zero address and gateway pass whatever the mask, even one that does not parse.
    if (ipOk && gwOk && ip == 0 && gw == 0)
        return 0;
    if (!ipOk || !maskOk || !gwOk)
        return -1;
    if ((ip >> 24) == 0 || (gw >> 24) == 0)
        return -1;
    return (ip & net) == (gw & net) ? 0 : -1;
}

bool IsAddressInUse(const QString& address)
{
    return WireAddressProbe::IsInUse(address.toStdString());
}

QString GetExecutablePath()
{
    return QCoreApplication::applicationFilePath();
}

QString GetFolderOfPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Example: "/usr/bin/quellmark" gives "/usr/bin/".
    return slash < 0 ? QString() : path.left(slash + 1);
}
