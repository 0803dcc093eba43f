/*
 * Parses the tool's arguments into a CliRequest and builds its help and version texts. The
 * kCommands table ties each command to its name, usage line, accepted options and summary. Parser
 * walks the arguments once: the first plain word is taken as the command, options are checked
 * against that command's list, and the other words are kept as operands. TakeOperands then splits
 * the operands into FILE, DEVICE, SECTION and KEY=VALUE by command. Nothing is thrown: the first
 * reason goes into request.error and parsing stops there.
 */
#include "cli/CliRequest.h"

#include "batch/SettingRules.h"
#include "common/BuildSettings.h"

namespace {

using Command = CliRequest::Command;

// options is the list TakesOption checks; usage and summary feed the help text.
struct CommandInfo {
    Command command;
    const char* name;
    const char* usage;
    const char* options; // the options it takes, blank-separated
    const char* summary;
};

// The help lists the commands in this order.
const CommandInfo kCommands[] = {
    {Command::Discover, "discover", "discover [--onvif] [--seconds N] [--json|--csv]", "--onvif --seconds --json --csv",
     "Lists the devices that answer on the LAN for N seconds (default 3). --csv\n"
     "writes a header and one line per device whose first field is a DEVICE,\n"
     "so the list can be piped into another command's '-'."},
    {Command::Info, "info", "info DEVICE... [--json]", "--json --user --password-file --jobs",
     "Shows what the device tells about itself: manufacturer, model, firmware,\n"
     "serial, hardware, MAC, address and protocol."},
    {Command::Get, "get", "get DEVICE SECTION [--channel N] [--json]", "--json --channel --user --password-file --jobs",
     "Shows a section's settings with the device's own ranges and choices.\n"
     "SECTION: imaging | encoder | osd | time | network."},
    {Command::Set, "set", "set DEVICE SECTION KEY=VALUE... [--channel N]",
     "--json --channel --user --password-file --jobs",
     "Changes settings of a section; every value is checked against the\n"
     "device's ranges before any is written. Keys: docs/device-settings.md."},
    {Command::Snapshot, "snapshot", "snapshot DEVICE --out FILE.png [--channel N]",
     "--out --channel --json --user --password-file",
     "Writes one decoded picture of the channel's live stream as a PNG file."},
    {Command::Reboot, "reboot", "reboot DEVICE...", "--json --user --password-file --jobs", "Restarts the devices."},
    {Command::ApplyTemplate, "apply-template", "apply-template FILE DEVICE...",
     "--json --channel --user --password-file --jobs",
     "Applies a template file to the devices: the sections each device's\n"
     "protocol understands are written and read back; the others are reported\n"
     "as not applicable."},
    {Command::Upgrade, "upgrade", "upgrade FILE DEVICE...", "--json --user --password-file --jobs",
     "Upgrades the devices' firmware with the file (.box or .bin), with\n"
     "progress, and waits for each device's result."},
};

// Linear search; null for a command not in the table.
const CommandInfo* InfoOf(Command command)
{
    for (const CommandInfo& info : kCommands)
        if (info.command == command)
            return &info;
    return nullptr;
}

// Exact, case-sensitive match on the command word; null when none fits.
const CommandInfo* InfoByName(const QString& name)
{
    for (const CommandInfo& info : kCommands)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

// Whole words are matched, so an option only matches when it is in the list exactly.
bool TakesOption(const CommandInfo& info, const QString& option)
{
    return QString::fromLatin1(info.options).split(u' ').contains(option);
}

// These options take the next argument when no '=' is given, so --jobs 4 and --jobs=4 both work.
bool NeedsValue(const QString& option)
{
    static const QStringList withValue = {QStringLiteral("--seconds"),       QStringLiteral("--jobs"),
                                          QStringLiteral("--channel"),       QStringLiteral("--user"),
                                          QStringLiteral("--password-file"), QStringLiteral("--out")};
    return withValue.contains(option);
}

// Fails on text toInt cannot read or on a number outside the limits, and value is then left
// unchanged: --jobs 0 fails with a 1 to kMaxJobs range.
bool ReadNumber(const QString& text, int minimum, int maximum, int& value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum || number > maximum)
        return false;
    value = number;
    return true;
}

class Parser {
public:
    explicit Parser(CliRequest& request) : m_request(request) {}

    void Run(const QStringList& arguments);

private:
    // Only the first reason is kept. The result is always false, so callers can write return
    // Fail(...).
    bool Fail(const QString& why)
    {
        if (m_request.error.isEmpty())
            m_request.error = why;
        return false;
    }
    bool TakeOption(const QString& option, const QString& value);
    bool TakeOperands(const QStringList& operands);
    bool TakeSettingChanges(const QStringList& pairs);

    CliRequest& m_request;
    // Stays null until the command word has been seen.
    const CommandInfo* m_info = nullptr;
};

void Parser::Run(const QStringList& arguments)
{
    QStringList operands;
    bool optionsEnd = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // Plain words, the lone '-' that stands for standard input, and everything after '--' are
        // not options.
        if (optionsEnd || !argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-")) {
            // In "get cam1 imaging", get sets the command and cam1 and imaging become operands. A
            // '-' or a word after '--' is never taken as the command.
            if (!m_info && !optionsEnd && argument != QLatin1String("-")) {
                m_info = InfoByName(argument);
                if (!m_info)
                    return void(Fail(QStringLiteral("unknown command '%1'").arg(argument)));
                m_request.command = m_info->command;
                continue;
            }
            operands << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        QString value;
        // --seconds=5 splits into the option and 5. An '=' on a flag such as --json=x gives a
        // value that is then ignored.
        const qsizetype equals = argument.indexOf(u'=');
        if (equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
        } else if (NeedsValue(argument)) {
            // The value is the next argument, and a missing one is an error rather than a silent
            // empty value.
            if (++i >= arguments.size())
                return void(Fail(QStringLiteral("%1 needs a value").arg(argument)));
            value = arguments[i];
        }
        if (!TakeOption(argument, value))
            return;
    }
    // --help and --version win over a missing command and skip the operand checks.
    if (m_request.help || m_request.version)
        return;
    if (!m_info)
        return void(Fail(QStringLiteral("no command given")));
    // Its result is not needed: a failure is already recorded in request.error.
    TakeOperands(operands);
}

bool Parser::TakeOption(const QString& option, const QString& value)
{
    // Assigns and returns true in one step.
    if (option == QLatin1String("--help"))
        return m_request.help = true;
    if (option == QLatin1String("--version"))
        return m_request.version = true;
    // Refused before the command check, so --password fails wherever it stands.
    if (option == QLatin1String("--password"))
        return Fail(QStringLiteral("a password is never taken on the command line: use --password-file FILE, "
                                   "QUELLMARK_PASSWORD or the prompt"));
    // Options other than help and version must follow the command: "--json info" fails.
    if (!m_info)
        return Fail(QStringLiteral("%1 before the command").arg(option));
    if (!TakesOption(*m_info, option))
        return Fail(QStringLiteral("%1 does not take %2").arg(QLatin1String(m_info->name), option));
    if (option == QLatin1String("--json"))
        m_request.json = true;
    else if (option == QLatin1String("--csv"))
        m_request.csv = true;
    else if (option == QLatin1String("--onvif"))
        m_request.onvifOnly = true;
    else if (option == QLatin1String("--user"))
        m_request.user = value;
    else if (option == QLatin1String("--password-file"))
        m_request.passwordFile = value;
    else if (option == QLatin1String("--out"))
        m_request.out = value;
    else if (option == QLatin1String("--seconds")) {
        if (!ReadNumber(value, 1, CliRequest::kMaxSeconds, m_request.seconds))
            return Fail(QStringLiteral("--seconds takes 1 to %1").arg(CliRequest::kMaxSeconds));
    } else if (option == QLatin1String("--jobs")) {
        if (!ReadNumber(value, 1, CliRequest::kMaxJobs, m_request.jobs))
            return Fail(QStringLiteral("--jobs takes 1 to %1").arg(CliRequest::kMaxJobs));
    } else if (option == QLatin1String("--channel")) {
        if (!ReadNumber(value, 0, 255, m_request.channel))
            return Fail(QStringLiteral("--channel takes 0 to 255"));
    }
    // Checked after every option, so the two fail in either order.
    if (m_request.json && m_request.csv)
        return Fail(QStringLiteral("--json and --csv exclude each other"));
    return true;
}

bool Parser::TakeOperands(const QStringList& operands)
{
    QStringList rest = operands;
    const Command command = m_request.command;
    // The "|| Fail" form returns true when no operands are left, and otherwise records the error
    // and returns false.
    if (command == Command::Discover)
        return rest.isEmpty() || Fail(QStringLiteral("discover takes no operands"));
    if (command == Command::ApplyTemplate || command == Command::Upgrade) {
        if (rest.isEmpty())
            return Fail(QStringLiteral("%1 needs a FILE").arg(QLatin1String(m_info->name)));
        // The FILE is the first operand; the rest are devices.
        m_request.file = rest.takeFirst();
    }
    if (rest.isEmpty())
        return Fail(QStringLiteral("%1 needs a DEVICE").arg(QLatin1String(m_info->name)));
    // Get, Set and Snapshot take the first operand as their only device. The others take every
    // remaining operand as a device.
    const bool oneDevice = command == Command::Get || command == Command::Set || command == Command::Snapshot;
    if (!oneDevice) {
        m_request.devices = rest;
        return true;
    }
    m_request.devices = {rest.takeFirst()};
    // Checked here because every option has been read before the operands are split.
    if (command == Command::Snapshot && m_request.out.isEmpty())
        return Fail(QStringLiteral("snapshot needs --out FILE.png"));
    if (command == Command::Get || command == Command::Set) {
        if (rest.isEmpty())
            return Fail(QStringLiteral("%1 needs a SECTION").arg(QLatin1String(m_info->name)));
        const QString name = rest.takeFirst();
        const std::optional<SettingsSection> section = SectionByName(name);
        if (!section)
            return Fail(QStringLiteral("unknown section '%1' (imaging, encoder, osd, time, network)").arg(name));
        m_request.section = *section;
    }
    if (command == Command::Set)
        return TakeSettingChanges(rest);
    // Any word left over for a one-device command is an error.
    return rest.isEmpty() || Fail(QStringLiteral("unexpected '%1'").arg(rest.first()));
}

// Each pair splits at its first '=', so "KEY=a=b" gives the value "a=b", while a leading '=' or no
// '=' fails. The key must be known and writable in the chosen section. The value is stored as text
// and is not checked here.
bool Parser::TakeSettingChanges(const QStringList& pairs)
{
    if (pairs.isEmpty())
        return Fail(QStringLiteral("set needs KEY=VALUE"));
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            return Fail(QStringLiteral("'%1' is not KEY=VALUE").arg(pair));
        const QString key = pair.left(equals);
        const std::optional<SettingRule> rule = RuleOf(m_request.section, key);
        if (!rule)
            return Fail(QStringLiteral("unknown key '%1' in section %2").arg(key, SectionName(m_request.section)));
        if (!rule->writable)
            return Fail(QStringLiteral("%1 cannot be changed").arg(key));
        m_request.changes.push_back({key, pair.mid(equals + 1)});
    }
    return true;
}

} // namespace

// Always returns a request, so the caller checks error, help and version.
CliRequest CliRequest::Parse(const QStringList& arguments)
{
    CliRequest request;
    Parser(request).Run(arguments);
    return request;
}

QString CliRequest::CommandName(Command command)
{
    const CommandInfo* info = InfoOf(command);
    // An empty name for a command not in the table.
    return info ? QString::fromLatin1(info->name) : QString();
}

// A command found in the table gets its own usage and summary. Any other command gets the full
// help built from the table and the fixed sections.
QString CliHelpText(CliRequest::Command command)
{
    // help2man makes the manual page from the program's help: a line ending
    // in a colon starts a section, option lines start with two spaces and a
    // dash.
    if (const CommandInfo* info = InfoOf(command)) {
        QString text = QStringLiteral("Usage: quellmark-cli %1\n%2\n")
                           .arg(QLatin1String(info->usage), QLatin1String(info->summary));
        // Only commands that take --user are sent to the general help for the common options and
        // DEVICE forms, so discover is not.
        if (TakesOption(*info, QStringLiteral("--user")))
            text += QStringLiteral("\nThe common options and DEVICE forms: quellmark-cli --help\n");
        return text;
    }
    QString text = QStringLiteral("Usage: quellmark-cli COMMAND [options] [operands]\n"
                                  "Scripted work on many network video devices, through the same device door\n"
                                  "as the window, for our own devices and ONVIF cameras.\n"
                                  "\n"
                                  "Commands:\n");
    // Each usage line starts with two spaces, as the option lines do.
    for (const CommandInfo& info : kCommands)
        text += QStringLiteral("  %1\n").arg(QLatin1String(info.usage));
    text += QStringLiteral("\n"
                           "Devices:\n"
                           "  HOST[:PORT]          One of our own devices (service port, default 3000).\n"
                           "  onvif://[USER@]HOST[:PORT][/PATH]\n"
                           "                       An ONVIF camera (web port, default 80; path, default\n"
                           "                       the standard device service).\n"
                           "  -                    Reads one DEVICE per line from standard input (the\n"
                           "                       first comma-separated field; discover --csv fits).\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help           Show this help, or a command's help, and exit.\n"
                           "  --version            Show the version and exit.\n"
                           "  --user NAME          The user name to log in with (default: Admin for our\n"
                           "                       devices, admin for ONVIF cameras).\n"
                           "  --password-file FILE Read the password from the file's first line.\n"
                           "  --jobs N             Work on at most N devices at once (default 8).\n"
                           "  --json               One JSON object per device (JSON lines).\n"
                           "  --csv                Comma-separated lines (discover).\n"
                           "  --channel N          The channel or ONVIF profile index (default 0).\n"
                           "\n"
                           "Password:\n"
                           "  Never on the command line. Taken from --password-file, else the\n"
                           "  QUELLMARK_PASSWORD environment variable, else the desktop secret store\n"
                           "  (as the window keeps it), else a prompt when standard input is a terminal.\n"
                           "\n"
                           "Exit status:\n"
                           "  0 all done; 1 a device refused or failed; 2 usage error; 3 a device\n"
                           "  unreachable; 4 login refused. With several, the highest.\n"
                           "\n"
                           "Environment:\n"
                           "  QUELLMARK_CONFINE    Where the tool may send, as for the window: a\n"
                           "                       comma-separated list of interface names and IPv4\n"
                           "                       networks, e.g. \"lo\" or \"eth1,192.168.1.0/24\".\n"
                           "  QUELLMARK_PASSWORD   The devices' password.\n");
    return text;
}

QString CliVersionText()
{
    // The version comes from BuildSettings::kVersion.
    return QStringLiteral("quellmark-cli %1\n").arg(QString::fromLatin1(BuildSettings::kVersion));
}
