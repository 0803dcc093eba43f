#include "batch/BatchSetRules.h"

#include <QFileInfo>

namespace BatchSetRules {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

constexpr int kConflictSameIp = 1;  // the IP is used by another MAC
constexpr int kConflictSameMac = 2; // the MAC was seen with another IP

} // namespace

bool IsListedType(int deviceType)
{
    return deviceType == 0 || deviceType == 4 || deviceType == 10 || deviceType == 18;
}

Look LogonStateLook(int state)
{
    switch (state) {
    case kLoggedIn:
        return {3028, kGreen};
    case kLoggingIn:
        return {3035, kYellow};
    case kLoginFailed:
        return {3034, kRed};
    case kLoginTimeout:
        return {3033, kBlue};
    case kNotLoggedIn:
        return {3029, kBlack};
    default:
        return {3034, kBlack};
    }
}

Look SetupResultLook(int result)
{
    switch (result) {
    case kSetupDone:
        return {40036, kGreen};
    case kSetupFailed:
        return {40037, kRed};
    default:
        return {3032, kBlack};
    }
}

Rgb MacColour(int conflictState)
{
    return conflictState == kConflictSameMac ? kRed : kBlack;
}

Rgb IpColour(int conflictState)
{
    return conflictState == kConflictSameIp ? kRed : kBlack;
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
    return 0;
}

QString WithJsonExtension(const QString& path)
{
    if (QFileInfo(path).suffix() == QLatin1String("json"))
        return path;
    return path + QStringLiteral(".json");
}

} // namespace BatchSetRules
