#include "calc/ChannelEntry.h"

namespace ResolutionCatalog {

const std::array<Item, kCount>& Items()
{
    static const std::array<Item, kCount> items{{
        {157, 1064, 64},   // QCIF
        {158, 258, 128},   // HCIF
        {159, 259, 256},   // CIF
        {160, 260, 512},   // 2CIF
        {161, 261, 1024},  // D1
        {162, 262, 512},   // MD1
        {163, 163, 256},   // QVGA
        {164, 164, 1024},  // VGA
        {165, 165, 512},   // HVGA
        {166, 166, 4096},  // 720p
        {167, 167, 4096},  // 960P
        {168, 168, 8192},  // 2MP
        {169, 169, 8192},  // 1080P
        {170, 170, 10240}, // QXGA
        {171, 171, 512},   // QHD
        {172, 263, 512},   // 960H
        {173, 173, 16384}, // 5MP 2448x2048
        {174, 174, 16384}, // 5MP 2560x1920
        {175, 175, 16384}, // 5MP 2560x2048
    }};
    return items;
}

unsigned TextNumber(int videoSystem, int position)
{
    const Item& item = Items().at(static_cast<size_t>(position));
    return videoSystem == ChannelEntry::kNtsc ? item.ntscText : item.palText;
}

} // namespace ResolutionCatalog
