/*
 * Pure functions over plain values. They map states and results to a text number and a colour,
 * count rows against the login limit, decide Config's refusal and the camera-section question, and
 * fix a file path's extension. Nothing here touches a widget, so the page feeds them snapshots
 * such as its Row list.
 */
#include "batch/BatchSetRules.h"

#include <QFileInfo>

namespace BatchSetRules {

namespace {

const Rgb kBlack = DeviceEvents::ToneColour(DeviceEvents::Tone::Plain);
const Rgb kGood = DeviceEvents::ToneColour(DeviceEvents::Tone::Good);
const Rgb kBad = DeviceEvents::ToneColour(DeviceEvents::Tone::Bad);

constexpr int kConflictSameIp = 1;  // the IP is used by another MAC
constexpr int kConflictSameMac = 2; // the MAC was seen with another IP

} // namespace

bool IsListedType(int deviceType)
{
    return deviceType == 0 || deviceType == 4 || deviceType == 10 || deviceType == 18;
}

Look LogonStateLook(int state)
{
    const DeviceEvents::StateLook look = DeviceEvents::LookOfState(state);
    return {look.textId, DeviceEvents::ToneColour(look.tone)};
}

Look SetupResultLook(int result)
{
    switch (result) {
    case kSetupDone:
        return {40036, kGood};
    case kSetupFailed:
        return {40037, kBad};
    default:
        // Unset and any unknown result share the neutral text in black.
        return {3032, kBlack};
    }
}

Rgb MacColour(int conflictState)
{
    return conflictState == kConflictSameMac ? kBad : kBlack;
}

Rgb IpColour(int conflictState)
{
    return conflictState == kConflictSameIp ? kBad : kBlack;
}

int LoginCount(const QVector<Row>& rows)
{
    int count = 0;
    for (const Row& row : rows)
        count += row.hasRecord && (row.logonState == kLoggedIn || row.checked) ? 1 : 0;
    return count;
}

bool ExceedsLoginLimit(const QVector<Row>& rows)
{
    return LoginCount(rows) > kLoginLimit;
}

int LoggedInCount(const QVector<Row>& rows)
{
    int count = 0;
    for (const Row& row : rows)
        count += row.hasRecord && row.logonState == kLoggedIn ? 1 : 0;
    return count;
}

unsigned RowRefusal(const QVector<Row>& rows)
{
    bool anyChecked = false;
    for (const Row& row : rows)
        anyChecked = anyChecked || row.checked;
    if (!anyChecked)
        return 40031;
    for (const Row& row : rows)
        if (row.checked && row.logonState != kLoggedIn)
            return 40034;
    return 0;
}

CameraCheck CheckCameraSection(const tProParam& section)
{
    // An unapplied section asks nothing, whatever device type it names.
    if (!section.m_blSave)
        return CameraCheck::None;
    switch (section.m_iUpdateDevType) {
    case kUpdateDevTypeIpCamera:
        return CameraCheck::ConfirmIpc;
    case kUpdateDevTypePtzCamera:
        return CameraCheck::ConfirmPtz;
    default:
        return CameraCheck::Refuse;
    }
}

unsigned CameraCheckText(CameraCheck check)
{
    switch (check) {
    case CameraCheck::ConfirmIpc:
        return 265;
    case CameraCheck::ConfirmPtz:
        return 267;
    case CameraCheck::Refuse:
        return 266;
    case CameraCheck::None:
        break;
    }
    // Reached only for None.
    return 0;
}

QString WithJsonExtension(const QString& path)
{
    if (QFileInfo(path).suffix() == QLatin1String("json"))
        return path;
    return path + QStringLiteral(".json");
}

} // namespace BatchSetRules
