#pragma once

#include <QString>

#include <array>

// One or more identical channels as the channel entry dialog describes them.
struct ChannelEntry {
    static constexpr int kIpCamera = 0;
    static constexpr int kDvr = 2;
    static constexpr int kPal = 0;
    static constexpr int kNtsc = 1;
    static constexpr int kMaxResolutionLength = 19;

    int deviceType = kIpCamera;
    int channelCount = 0;
    int bitRate = 0;    // kbit/s
    QString resolution; // the resolution item's text, at most kMaxResolutionLength characters
    int videoSystem = kPal;

    // Keeps the resolution text within its length.
    void SetResolution(const QString& text) { resolution = text.left(kMaxResolutionLength); }
};

// The resolutions offered per video system, each with the bit rate
// recommended for it.
namespace ResolutionCatalog {

inline constexpr int kCount = 19;
inline constexpr int kMinChannels = 1;
inline constexpr int kMaxChannels = 1000;
inline constexpr int kMinBitRate = 64;
inline constexpr int kMaxBitRate = 200000;

struct Item {
    unsigned palText;  // UI text number of the PAL item
    unsigned ntscText; // UI text number of the NTSC item
    int recommendedKbps;
};

const std::array<Item, kCount>& Items();
// UI text number of the item at a position for a video system.
unsigned TextNumber(int videoSystem, int position);

} // namespace ResolutionCatalog
