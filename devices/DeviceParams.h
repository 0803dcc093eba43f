#pragma once

#include <QString>

// Records of the parameter page's device operations that are not template
// sections: time synchronisation, disks, a stream's video format, a recorder
// channel's camera and the camera image reads. Each protocol fills them from
// its own calls.

// A device's time synchronisation. Devices that count the interval in
// seconds fill intervalSeconds; the others leave it 0 and count hours.
struct NtpSettings {
    QString server;
    int port = 0;
    int intervalHours = 0;
    int intervalSeconds = 0;
};

enum class DiskType { Sata, Usb, Sd, Virtual, IpSan };

// One disk a device holds; index counts from 0 within its kind.
struct DeviceDisk {
    DiskType kind = DiskType::Sata;
    int index = 0;
    unsigned totalMB = 0;
    unsigned freeMB = 0;
    int status = 0;  // 0 no disk, 1 unformatted, 2 formatted, 3 mounted, 4 reading/writing
    int purpose = 0; // 0 record, 1 backup, 2 redundant, 3 read only
};

// The video system (0 PAL, 1 NTSC) and size code a stream sends.
struct VideoFormat {
    int videoMode = -1;
    int sizeCode = -1;
};

// Where a recorder's channel plays from: a digital channel has a camera of
// its own, which may be switched off.
struct ChannelSource {
    bool digital = false;
    bool enabled = true;
    QString cameraAddress; // empty for a channel without a camera of its own
};

// How far a read of a camera's image settings came.
struct CameraImageRead {
    enum Stage { NoTemplate, TemplateFailed, Read };
    Stage stage = NoTemplate;
    bool colorToGray = false; // the colour-to-gray settings were read too
};
