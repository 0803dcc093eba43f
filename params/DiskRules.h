#pragma once

#include "devices/DeviceParams.h"

#include <QString>

#include <vector>

// The rules of the disk sub-page that need no widget: the rows a device's
// disks give, the texts of sizes, and what each format notification does.
namespace DiskRules {

struct DiskRow {
    QString name; // "SATA10", "USB2", "SD1", "VD3", "IPSAN1"
    DiskType kind = DiskType::Sata;
    int index = 0; // 0-based within its kind
    QString size;  // "2.000(G)", "512(M)"
    QString used;  // "--" for an unformatted SATA, VD or IPSAN disk
    QString free;
    int status = 0;  // 0 no disk, 1 unformatted, 2 formatted, 3 mounted, 4 reading/writing
    int purpose = 0; // 0 record, 1 backup, 2 redundant, 3 read only
};

inline constexpr int kStatusUnformatted = 1;

// One row per disk, in the device's order. Recorders show sizes above
// 1023 MB in GB.
std::vector<DiskRow> Rows(const std::vector<DeviceDisk>& disks, bool recorder);
// "%.3f(G)" of the megabytes / 1024 for sizes above 1023 MB on a recorder,
// else "%d(M)".
QString SizeText(unsigned megabytes, bool recorder);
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
