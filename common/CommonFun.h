#pragma once

#include "net/TextCopy.h"

#include <QString>

#include <functional>

class WaitEvent;

// The UTF-8 text of a fixed buffer that may lack its terminator.
template <std::size_t N> QString TextOf(const char (&text)[N])
{
    return QString::fromUtf8(text, static_cast<qsizetype>(BoundedLength(text, N)));
}

// A MAC address in one spelling for comparing: upper case, colons.
QString NormalisedMac(const QString& mac);

// The shared wait event that pages signal from OnParamChanged when the reply
// a waiting operation expects has arrived.
WaitEvent* GetWaitEvent();
void CloseWaitEvent();

// Waits up to the given time while the GUI keeps handling events. Returns 0
// when the event was signalled (after a 400 ms settle pause), -1 when the time
// ran out or the application is quitting. With no event it is a responsive
// delay.
int WaitWithMessages(WaitEvent* event, int milliseconds);
// Runs the work on a thread of its own while the GUI keeps handling events;
// returns when the work has finished. For synchronous device calls, which
// wait up to the library's timeout when a device stops answering.
void RunWithMessages(const std::function<void()>& work);

QString IntToText(int value);
bool IsAllDigits(const QString& text);
// The number the digits at the start of a text make (0 when it starts with
// none), as typed numbers are read; saturates at INT_MAX.
long long LeadingNumber(const QString& text);
bool ContainsAnyOf(const QString& text, const QString& characters);
bool IsInRange(long long value, long long low, long long high);
bool IsNotEmpty(const QString& text);

// Dotted IPv4 text to a host-order address; false for invalid text and for
// 255.255.255.255 (which inet_addr cannot tell from an error).
bool ParseIpv4(const QString& text, quint32* address);
int CheckIpMaskGateway(const QString& address, const QString& mask, const QString& gateway);
// True when some host answers an ARP request for the address.
bool IsAddressInUse(const QString& address);

QString GetExecutablePath();
// The path up to and including its last '/', or empty when it has none.
QString GetFolderOfPath(const QString& path);
