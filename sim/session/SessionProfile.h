// What a simulated device model offers its session clients: product type
// word, function list, channels, streams and their resolutions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SessionProfile {
    // Feature bits (high 16 bits of the product type word).
    static constexpr uint16_t kFeatureSubStream = 0x0008;
    static constexpr uint16_t kFeatureThirdStream = 0x0010;
    // Type codes with this bit are recorders.
    static constexpr uint16_t kRecorderBit = 0x0100;
    // Function list bits.
    static constexpr uint32_t kFunctionPtz = 0x0001;
    static constexpr uint32_t kFunctionAudio = 0x0002;
    static constexpr uint32_t kFunctionAlarmIo = 0x0004;
    static constexpr uint32_t kFunctionDisks = 0x0008;
    static constexpr uint32_t kFunctionDigitalChannels = 0x0010;
    static constexpr uint32_t kFunctionImageTemplates = 0x0020;
    static constexpr int kStreams = 5;

    std::string model;
    uint16_t typeCode = 0;
    uint16_t features = 0;
    uint32_t functionList = 0;
    int channels = 1;
    int npMode = 0;          // 0 PAL, 1 NTSC
    int templateCount = 4;   // stored image templates
    bool ntpSeconds = false; // knows the NTP interval in seconds, not only hours
    // Size codes per stream 0..4; an empty list means the stream is absent.
    std::array<std::vector<int32_t>, kStreams> sizeCodes;

    uint32_t ProductType() const { return static_cast<uint32_t>(features) << 16 | typeCode; }
    bool HasStream(int stream) const
    {
        return stream >= 0 && stream < kStreams && !sizeCodes[static_cast<size_t>(stream)].empty();
    }

    static const std::vector<SessionProfile>& Catalog();
    // The model of that name, or null.
    static const SessionProfile* Find(std::string_view model);
    // The first model with that type code, else a camera or recorder
    // profile carrying the code.
    static SessionProfile ForTypeCode(uint16_t typeCode);
};
