#pragma once

#include "devices/DeviceEvents.h"
#include "devices/TempletParam.h"

#include <QString>
#include <QVector>

// The rules of the batch setup page that need no window: which found devices
// it lists, its login limits, when Config refuses to start, what a template's
// camera section asks of the user, and how a row shows its states.
namespace BatchSetRules {

// Rows logged in by themselves after a load.
inline constexpr int kAutoLogonRows = 23;
// Rows that may be logged in (or checked for login) at once.
inline constexpr int kLoginLimit = 99;

// Setup results kept per row.
inline constexpr int kSetupUnset = -1;
inline constexpr int kSetupFailed = 0;
inline constexpr int kSetupDone = 1;

// Logon states a row shows (codes of the device sessions).
inline constexpr int kLoggedIn = DeviceEvents::kLoggedIn;
inline constexpr int kLoggingIn = DeviceEvents::kLoggingIn;
inline constexpr int kLoginFailed = DeviceEvents::kLoginFailed;
inline constexpr int kLoginTimeout = DeviceEvents::kLoginTimeout;
inline constexpr int kNotLoggedIn = DeviceEvents::kNotLoggedIn;

using Rgb = DeviceEvents::Rgb;

// A state's UI text number and the colour its cell is drawn in.
struct Look {
    unsigned textId = 0;
    Rgb colour;
};

// What the rules need to know of one list row.
struct Row {
    bool checked = false;
    bool hasRecord = false;
    int logonState = kNotLoggedIn;
};

// IP cameras, PTZ cameras, video servers and the fourth kind the page serves
// (device types 0, 4, 10 and 18); ONVIF devices and recorders are not listed.
bool IsListedType(int deviceType);

Look LogonStateLook(int state);
Look SetupResultLook(int result);
// MAC and IP cells turn red when discovery saw the address conflict they name.
Rgb MacColour(int conflictState);
Rgb IpColour(int conflictState);

// Rows with a record that are logged in or checked: the count that Login
// holds against the limit.
int LoginCount(const QVector<Row>& rows);
bool ExceedsLoginLimit(const QVector<Row>& rows);
// Rows logged in now; a device added by hand is logged in only below the limit.
int LoggedInCount(const QVector<Row>& rows);

// The UI text with which Config refuses the rows (none checked, or a checked
// one not logged in); 0 when the rows may be set up.
unsigned RowRefusal(const QVector<Row>& rows);

// What a template's camera section asks before a run: nothing (section not
// applied), a confirmation for IP cameras or PTZ cameras, or a refusal of a
// device kind the template does not know.
enum class CameraCheck { None, ConfirmIpc, ConfirmPtz, Refuse };
CameraCheck CheckCameraSection(const tProParam& section);
// The UI text of that question or refusal; 0 for None.
unsigned CameraCheckText(CameraCheck check);

// The chosen file's path, with ".json" appended unless its extension is
// exactly "json" (the extension test is case-sensitive).
QString WithJsonExtension(const QString& path);

} // namespace BatchSetRules
