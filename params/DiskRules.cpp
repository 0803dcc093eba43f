#include "params/DiskRules.h"

#include "common/OperationLog.h"

namespace DiskRules {

namespace {

struct Kind {
    const char* prefix;
    int count;
    int firstNumber;        // disk number of the kind's first disk
    bool dashesUnformatted; // used and free unknown while unformatted
};

enum KindIndex { kSata, kUsb, kSd, kVirtual, kIpSan };
constexpr Kind kKinds[] = {
    {"SATA", 16, 0, true}, {"USB", 4, 8, false}, {"SD", 1, 50, false}, {"VD", 16, 2000, true}, {"IPSAN", 8, 3000, true},
};
constexpr int kSataLowCount = 8;
constexpr int kSataHighFirstNumber = 1008;

// Runs of slots (16 bytes each) in the order the list shows them. SATA 9 to
// 16 sit after the SD slot and continue the SATA names.
struct Block {
    KindIndex kind;
    int firstSlot;
    int count;
    int firstIndex; // within the kind
};
constexpr Block kBlocks[] = {
    {kSata, 0, 8, 0}, {kSata, 15, 8, 8}, {kUsb, 8, 4, 0}, {kSd, 14, 1, 0}, {kVirtual, 23, 16, 0}, {kIpSan, 39, 8, 0},
};

constexpr unsigned kStatusTexts[] = {2032, 2033, 2034, 2035, 2036};
constexpr unsigned kPurposeTexts[] = {2037, 2038, 2039, 2040};

constexpr int kMegabytesPerGigabyte = 1024;

enum : int {
    kCodeConnectionLost = DEVLINK_NOTIFY_CONNECTION_LOST,
    kCodeProgress = DEVLINK_NOTIFY_FORMAT_PROGRESS,
    kCodeResult = DEVLINK_NOTIFY_FORMAT_RESULT,
    kCodeFailed = DEVLINK_NOTIFY_FORMAT_FAILED,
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
    if (recorder && megabytes >= static_cast<unsigned>(kMegabytesPerGigabyte))
        return QString::number(static_cast<double>(megabytes) / kMegabytesPerGigabyte, 'f', 3) + QStringLiteral("(G)");
    return QString::number(megabytes) + QStringLiteral("(M)");
}

std::vector<DiskRow> Rows(const DevLinkDiskInfoSet& disks, bool recorder)
{
    std::vector<DiskRow> rows;
    for (const Block& block : kBlocks) {
        const Kind& kind = kKinds[block.kind];
        for (int i = 0; i < block.count; ++i) {
            const DevLinkDiskInfo& slot = disks.slot[block.firstSlot + i];
            if (slot.totalMB == 0)
                continue;
            DiskRow row;
            row.index = block.firstIndex + i;
            row.name = QString::fromLatin1(kind.prefix) + QString::number(row.index + 1);
            row.status = slot.status;
            row.purpose = slot.purpose;
            row.size = SizeText(slot.totalMB, recorder);
            if (kind.dashesUnformatted && slot.status == kStatusUnformatted) {
                row.used = row.free = QStringLiteral("--");
            } else {
                // A device reporting more free than total space shows nothing used.
                const unsigned used = slot.freeMB < slot.totalMB ? slot.totalMB - slot.freeMB : 0;
                row.used = SizeText(used, recorder);
                row.free = SizeText(slot.freeMB, recorder);
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::optional<int> DiskNumber(const QString& rowName)
{
    for (const Kind& kind : kKinds) {
        const QString prefix = QString::fromLatin1(kind.prefix);
        if (!rowName.startsWith(prefix))
            continue;
        const QString digits = rowName.mid(prefix.size());
        bool ok = false;
        const int number = digits.toInt(&ok);
        if (!ok || digits.isEmpty() || !digits.front().isDigit() || number < 1 || number > kind.count)
            return std::nullopt;
        if (&kind == &kKinds[kSata] && number > kSataLowCount)
            return kSataHighFirstNumber + number - kSataLowCount - 1;
        return kind.firstNumber + number - 1;
    }
    return std::nullopt;
}

unsigned StatusText(int status)
{
    return status >= 0 && status < static_cast<int>(std::size(kStatusTexts)) ? kStatusTexts[status] : 0;
}

unsigned PurposeText(int purpose)
{
    return purpose >= 0 && purpose < static_cast<int>(std::size(kPurposeTexts)) ? kPurposeTexts[purpose] : 0;
}

Notice Interpret(unsigned message)
{
    const int code = static_cast<int>(message & 0xFFFF);
    const int value = static_cast<int>((message >> 16) & 0xFF);
    Notice notice;
    switch (code) {
    case kCodeConnectionLost:
        notice.finish = true;
        break;
    case kCodeProgress:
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
    default:
        break;
    }
    return notice;
}

} // namespace DiskRules
