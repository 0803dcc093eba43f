#pragma once

#include "DevLinkSDK.h"

#include <QString>

#include <optional>
#include <vector>

// The rules of the disk sub-page that need no widget: the rows a recorder's
// disk record gives, the texts of sizes, the disk numbers that formats are
// sent with, and what each format notification does.
namespace DiskRules {

struct DiskRow {
    QString name;  // "SATA10", "USB2", "SD1", "VD3", "IPSAN1"
    int index = 0; // 0-based within its kind
    QString size;  // "2.000(G)", "512(M)"
    QString used;  // "--" for an unformatted SATA, VD or IPSAN disk
    QString free;
    int status = 0;  // 0 no disk, 1 unformatted, 2 formatted, 3 mounted, 4 reading/writing
    int purpose = 0; // 0 record, 1 backup, 2 redundant, 3 read only
};

inline constexpr int kStatusUnformatted = 1;

// One row per slot that holds a disk, in the order SATA 1 to 16, USB 1 to 4,
// SD 1, VD 1 to 16, IPSAN 1 to 8. Recorders show sizes above 1023 MB in GB.
std::vector<DiskRow> Rows(const DevLinkDiskInfoSet& disks, bool recorder);
// "%.3f(G)" of the megabytes / 1024 for sizes above 1023 MB on a recorder,
// else "%d(M)".
QString SizeText(unsigned megabytes, bool recorder);
// The number a format of the named disk is sent with; none for a name with
// no known prefix or a number outside its kind.
std::optional<int> DiskNumber(const QString& rowName);

// UI text numbers of a status or purpose code; 0 for another code.
unsigned StatusText(int status);
unsigned PurposeText(int purpose);

// What a notification does on the disk sub-page.
struct Notice {
    bool finish = false; // progress bar hidden and at 0, button enabled
    int progress = -1;   // new progress bar position, -1 for none
    bool refill = false; // list read again
    unsigned text = 0;   // message shown and logged, 0 for none
    int level = 0;       // log level of the text
};

// The effect of a notification word (low 16 bits the code, bits 16 to 23
// the value).
Notice Interpret(unsigned message);

} // namespace DiskRules
