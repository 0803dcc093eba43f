/*
 * Holds a fixed table of resolution names, with a PAL and an NTSC spelling for each index, and
 * returns the one asked for.
 */
#include "params/ResolutionNames.h"

namespace ResolutionNames {

namespace {

struct Names {
    const char* pal;
    const char* ntsc;
};

// The array is sized by kCount, so an extra entry fails to compile and a missing one would leave
// null pointers. Where the PAL and NTSC names differ, only the height changes, as in 704x576 and
// 704x480.
constexpr Names kNames[kCount] = {
    {"QCIF(176x144)", "QCIF(176x120)"},       {"HCIF(352x144)", "HCIF(352x120)"},
    {"CIF(352x288)", "CIF(352x240)"},         {"2CIF(704x288)", "2CIF(704x240)"},
    {"4CIF(704x576)", "4CIF(704x480)"},       {"2CIF(704x288)", "2CIF(704x240)"},
    {"QVGA(320x240)", "QVGA(320x240)"},       {"VGA(640x480)", "VGA(640x480)"},
    {"HVGA(640x240)", "HVGA(640x240)"},       {"720P(1280x720)", "720P(1280x720)"},
    {"960P(1280x960)", "960P(1280x960)"},     {"UXGA(1600x1200)", "UXGA(1600x1200)"},
    {"1080P(1920x1080)", "1080P(1920x1080)"}, {"QXGA(2048x1536)", "QXGA(2048x1536)"},
    {"QHD(960x540)", "QHD(960x540)"},         {"960H(960x576)", "960H(960x480)"},
    {"5.0MP(2448x2048)", "5.0MP(2448x2048)"}, {"5.0MP(2560x1920)", "5.0MP(2560x1920)"},
    {"5.0MP(2560x2048)", "5.0MP(2560x2048)"},
};

} // namespace

QString Name(int index, bool ntsc)
{
    if (index < 0 || index >= kCount)
        return {};
    return QString::fromLatin1(ntsc ? kNames[index].ntsc : kNames[index].pal);
}

} // namespace ResolutionNames
