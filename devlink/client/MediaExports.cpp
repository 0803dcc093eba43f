// The exported DevLink_ functions of live video, firmware upgrade, disks and
// digital channels. Each one finds the library's media side and hands the
// call on (devlink/mediaclient/MediaHub.h); failures return -1 with errno set, and
// nothing throws out.
#include "DevLinkSDK.h"

#include "devlink/client/LibrarySupport.h"
#include "devlink/client/SessionTable.h"

namespace {

// Runs fn with the media side of the started library.
template <class Fn> int WithMedia(Fn&& fn)
{
    return Guard([&] {
        const auto table = CurrentSessionTable();
        return table ? fn(table->Media()) : Fail(ENODEV);
    });
}

} // namespace

extern "C" {

int DevLink_StartRecv(int* connectionId, DevLinkVideoClientInfo* info, int reserved)
{
    (void)reserved;
    return WithMedia([&](MediaHub& media) { return media.StartRecv(connectionId, info); });
}

int DevLink_StartPlay(int connectionId, DevLinkVideoWindow* window, DevLinkRect rect, int flags)
{
    (void)rect; // the window shows the whole picture
    (void)flags;
    return WithMedia([&](MediaHub& media) { return media.StartPlay(connectionId, window); });
}

int DevLink_StopPlay(int connectionId)
{
    return WithMedia([&](MediaHub& media) { return media.StopPlay(connectionId); });
}

int DevLink_StopRecv(int connectionId)
{
    return WithMedia([&](MediaHub& media) { return media.StopRecv(connectionId); });
}

int DevLink_ShowBitrateOnVideo(int connectionId, int x, int y, int show)
{
    return WithMedia([&](MediaHub& media) { return media.ShowBitrate(connectionId, x, y, show); });
}

int DevLink_SetVideoDecrypt(int logonId, int channel, DevLinkVideoDecryptInfo* info, int length)
{
    return WithMedia([&](MediaHub& media) { return media.SetVideoDecrypt(logonId, channel, info, length); });
}

int DevLink_NetFileGetDiskInfoEx(int logonId, DevLinkDiskInfoSet* disks, int length)
{
    return WithMedia([&](MediaHub& media) { return media.DiskInfo(logonId, disks, length); });
}

int DevLink_DiskPart(int logonId, int disk, int partitions, int fileSystem)
{
    return WithMedia([&](MediaHub& media) { return media.FormatDisk(logonId, disk, partitions, fileSystem); });
}

int DevLink_Upgrade_V4(int logonId, const char* path, int type, DevLinkUpgradeNotify done)
{
    return WithMedia([&](MediaHub& media) { return media.Upgrade(logonId, path, type, done); });
}

int DevLink_GetUpgradePercent(int logonId)
{
    return WithMedia([&](MediaHub& media) { return media.UpgradePercent(logonId); });
}

int DevLink_GetChannelProperty(int logonId, int channel, int property, void* value, int length)
{
    return WithMedia([&](MediaHub& media) { return media.ChannelProperty(logonId, channel, property, value, length); });
}

int DevLink_GetDigitalChannelConfig(int logonId, int channel, int reserved, DevLinkDigitalChannelConfig* config,
                                    int length)
{
    (void)reserved;
    return WithMedia([&](MediaHub& media) { return media.DigitalChannelConfig(logonId, channel, config, length); });
}

} // extern "C"
