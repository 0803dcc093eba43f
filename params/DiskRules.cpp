/*
 * Turns device disk records into display rows and decodes format notifications into a Notice that
 * the disk page applies. Rows names each disk by its kind's prefix and 1-based index and formats
 * sizes in MB or, on recorders, GB. Interpret splits a notification word into a code and a value
 * and maps them to progress, completion, a list refill and a message with its log level.
 */
#include "params/DiskRules.h"

#include "common/OperationLog.h"
#include "devices/DeviceEvents.h"

namespace DiskRules {

namespace {

// Names of the kinds, and whether used and free space are unknown while a
// disk of the kind is unformatted.
struct Kind {
    const char* prefix;
    bool dashesUnformatted;
};
Kind KindOf(DiskType kind)
{
    // Any value outside the listed enumerators falls through to the SATA naming below.
    switch (kind) {
    case DiskType::Usb:
        return {"USB", false};
    case DiskType::Sd:
        return {"SD", false};
    case DiskType::Virtual:
        // VD and IPSAN show dashes when unformatted, like SATA; USB and SD always show sizes.
        return {"VD", true};
    case DiskType::IpSan:
        return {"IPSAN", true};
    case DiskType::Sata:
        break;
    }
    return {"SATA", true};
}

constexpr unsigned kStatusTexts[] = {2032, 2033, 2034, 2035, 2036};
constexpr unsigned kPurposeTexts[] = {2037, 2038, 2039, 2040};

constexpr int kMegabytesPerGigabyte = 1024;

enum : int {
    kCodeConnectionLost = DeviceEvents::kNoticeConnectionLost,
    kCodeProgress = DeviceEvents::kNoticeFormatProgress,
    kCodeResult = DeviceEvents::kNoticeFormatResult,
    kCodeFailed = DeviceEvents::kNoticeFormatFailed,
};
constexpr int kRecoveryComplete = 200;
constexpr int kRecovering = 201;
constexpr int kFormatDone = 101;
constexpr int kInvalidDisk = 110;
constexpr int kReadOnlyDisk = 104;
constexpr int kOtherUser = 150;

} // namespace

QString SizeText(unsigned megabytes, bool recorder)
{
    // For example, 2048 MB on a recorder gives "2.000(G)" and 1023 gives "1023(M)"; other devices
    // always use MB.
    if (recorder && megabytes >= static_cast<unsigned>(kMegabytesPerGigabyte))
        return QString::number(static_cast<double>(megabytes) / kMegabytesPerGigabyte, 'f', 3) + QStringLiteral("(G)");
    return QString::number(megabytes) + QStringLiteral("(M)");
}

std::vector<DiskRow> Rows(const std::vector<DeviceDisk>& disks, bool recorder)
{
    std::vector<DiskRow> rows;
    for (const DeviceDisk& disk : disks) {
        const Kind kind = KindOf(disk.kind);
        DiskRow row;
        row.kind = disk.kind;
        row.index = disk.index;
        // The device index is 0-based, so the first USB disk is "USB1".
        row.name = QString::fromLatin1(kind.prefix) + QString::number(row.index + 1);
        row.status = disk.status;
        row.purpose = disk.purpose;
        row.size = SizeText(disk.totalMB, recorder);
        if (kind.dashesUnformatted && disk.status == kStatusUnformatted) {
            row.used = row.free = QStringLiteral("--");
        } else {
            // A device reporting more free than total space shows nothing used.
            const unsigned used = disk.freeMB < disk.totalMB ? disk.totalMB - disk.freeMB : 0;
            row.used = SizeText(used, recorder);
            row.free = SizeText(disk.freeMB, recorder);
        }
        rows.push_back(row);
    }
    return rows;
}

unsigned StatusText(int status)
{
    // Out-of-range codes give 0, which the Notice field also uses for no text.
    return status >= 0 && status < static_cast<int>(std::size(kStatusTexts)) ? kStatusTexts[status] : 0;
}

unsigned PurposeText(int purpose)
{
    return purpose >= 0 && purpose < static_cast<int>(std::size(kPurposeTexts)) ? kPurposeTexts[purpose] : 0;
}

Notice Interpret(unsigned message)
{
    // Bits 24 to 31 are ignored; for example, a progress code with 50 in bits 16 to 23 moves the
    // bar to 50.
    const int code = static_cast<int>(message & 0xFFFF);
    const int value = static_cast<int>((message >> 16) & 0xFF);
    Notice notice;
    switch (code) {
    case kCodeConnectionLost:
        notice.finish = true;
        break;
    case kCodeProgress:
        // 0 to 100 is a percentage, while 200 and 201 reuse the progress code for recovery and
        // replace the whole notice; any other value does nothing.
        if (value >= 0 && value <= 100)
            notice.progress = value;
        else if (value == kRecoveryComplete)
            notice = {false, -1, true, 2057, kLogSucc};
        else if (value == kRecovering)
            notice = {false, -1, false, 2056, kLogMsg};
        break;
    case kCodeResult:
        notice.finish = true;
        notice.level = kLogFail;
        // Every result finishes the format. Only 101 succeeds; 110 and 104 share one text, 150 has
        // its own, and anything else gets the generic failure text.
        if (value == kFormatDone) {
            notice.text = 2053;
            notice.level = kLogSucc;
        } else if (value == kInvalidDisk || value == kReadOnlyDisk) {
            notice.text = 2054;
        } else if (value == kOtherUser) {
            notice.text = 2058;
        } else {
            notice.text = 2055;
        }
        break;
    case kCodeFailed:
        // The format did not run or ended without a result: the button must
        // not stay disabled.
        notice.finish = true;
        notice.level = kLogFail;
        notice.text = value == kOtherUser ? 2058 : 2055;
        break;
    // Unknown codes return the default notice, which changes nothing on the page.
    default:
        break;
    }
    return notice;
}

} // namespace DiskRules
