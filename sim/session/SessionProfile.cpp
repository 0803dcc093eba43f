/*
 * Builds the fixed table of simulated models and answers lookups by model name or type code. Make
 * fills one profile from its arguments and adds the fixed substream and third-stream size lists
 * only when the feature bits ask for them. Catalog builds the table once and never changes it, so
 * the pointers Find returns stay valid for the program's life. ForTypeCode returns a copy of a
 * table entry; for a code not in the table it copies a base camera or recorder model and renames
 * it after the code.
 */
#include "sim/session/SessionProfile.h"

namespace {

using Codes = std::vector<int32_t>;

// Streams 0, 2 and 3 are variants of the main stream; 1 the substream, 4 the
// third stream.
SessionProfile Make(const char* model, uint16_t typeCode, uint16_t features, uint32_t functions, int channels,
                    int npMode, bool ntpSeconds, const Codes& main)
{
    SessionProfile p;
    p.model = model;
    p.typeCode = typeCode;
    p.features = features;
    p.functionList = functions;
    p.channels = channels;
    p.npMode = npMode;
    p.ntpSeconds = ntpSeconds;
    p.sizeCodes[0] = p.sizeCodes[2] = p.sizeCodes[3] = main;
    // Without the feature bit, stream 1 keeps an empty list, so HasStream(1) is false for that
    // model.
    if (features & SessionProfile::kFeatureSubStream)
        p.sizeCodes[1] = {0, 2, 6, 7};
    if (features & SessionProfile::kFeatureThirdStream)
        p.sizeCodes[4] = {0, 2, 6};
    return p;
}

constexpr uint16_t kSub = SessionProfile::kFeatureSubStream;
constexpr uint16_t kThird = SessionProfile::kFeatureThirdStream;
constexpr uint32_t kCamera =
    SessionProfile::kFunctionAudio | SessionProfile::kFunctionAlarmIo | SessionProfile::kFunctionImageTemplates;
constexpr uint32_t kRecorder = SessionProfile::kFunctionAudio | SessionProfile::kFunctionAlarmIo |
                               SessionProfile::kFunctionDisks | SessionProfile::kFunctionDigitalChannels;

} // namespace

const std::vector<SessionProfile>& SessionProfile::Catalog()
{
    // A function-local static is initialized once, even when the first calls come from several
    // threads at the same time.
    static const std::vector<SessionProfile> catalog = {
        Make("IPC-90", 90, kSub, kCamera, 1, 0, false, {2, 4, 7, 9, 12}),
        Make("IPC-208", 208, kSub | kThird, kCamera, 1, 0, true, {2, 4, 7, 9, 10, 12, 256, 1040}),
        Make("IPC-209", 209, kSub | kThird, kCamera, 1, 1, true, {2, 4, 7, 9, 10, 12, 13}),
        Make("PTZ-96", 96, kSub, kCamera | kFunctionPtz, 1, 0, true, {2, 4, 9, 12}),
        Make("DVR-336", 336, kSub, kRecorder, 4, 0, false, {0, 2, 3, 4, 15}),
        Make("DVR-257", 257, kSub, kRecorder, 8, 1, false, {0, 2, 4, 15}),
        Make("NVR-378", 378, kSub, kRecorder, 8, 0, true, {2, 4, 7, 9, 12}),
        Make("NVR-379", 379, kSub, kRecorder, 16, 0, true, {2, 4, 7, 9, 12}),
        Make("NVR-388", 388, kSub, kRecorder, 32, 0, true, {2, 4, 7, 9, 12, 1040}),
        Make("NVR-382", 382, kSub, kRecorder & ~kFunctionDisks, 4, 0, true, {2, 4, 9, 12}),
        Make("NVR-383", 383, kSub, kRecorder & ~kFunctionDisks, 8, 0, true, {2, 4, 9, 12}),
    };
    return catalog;
}

const SessionProfile* SessionProfile::Find(std::string_view model)
{
    for (const SessionProfile& p : Catalog())
        if (p.model == model)
            return &p;
    return nullptr;
}

SessionProfile SessionProfile::ForTypeCode(uint16_t typeCode)
{
    for (const SessionProfile& p : Catalog())
        if (p.typeCode == typeCode)
            return p;
    // For example, unknown code 300 (0x12C) has the recorder bit set and becomes a copy of NVR-378
    // named "NVR-300", while 100 (0x64) lacks it and becomes "IPC-100", copied from IPC-90.
    const bool recorder = typeCode & kRecorderBit;
    // Both names are in the catalog, so Find cannot return null here.
    SessionProfile p = recorder ? *Find("NVR-378") : *Find("IPC-90");
    // Only the name and code change; features, functions, channels and size codes stay those of
    // the base model.
    p.model = (recorder ? "NVR-" : "IPC-") + std::to_string(typeCode);
    p.typeCode = typeCode;
    return p;
}
