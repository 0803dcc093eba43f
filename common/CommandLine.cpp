/*
 * Parses the program's arguments with QCommandLineParser into one Action plus a language flag or
 * an error text, and supplies the help and version texts. Help and version are checked before the
 * parse result, so they answer even when the rest of the line does not parse; leftover positional
 * arguments and an unknown --language value then become errors. The options are built once at
 * namespace scope and shared by every parse.
 */
#include "common/CommandLine.h"

#include "common/BuildSettings.h"
#include "common/LanguageManager.h"

#include <QCommandLineParser>

namespace {

// Descriptions stay empty: the help the user sees is HelpText's, not the parser's.
const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")}, QString());
const QCommandLineOption kVersion(QStringLiteral("version"), QString());
// The value name is only for the parser; the value itself is checked after parsing.
const QCommandLineOption kLanguage(QStringLiteral("language"), QString(), QStringLiteral("en|zh"));

} // namespace

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-platform" is one unknown option, not the letters p, l, a, t, f, o, r, m:
    // Qt's own single-dash options must never read as ours.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({kHelp, kVersion, kLanguage});
    // The result is kept rather than acted on here, so help and version still win over a parse
    // failure such as an unknown option.
    const bool parsed = parser.parse(arguments);

    CommandLine line;
    if (parser.isSet(kHelp)) {
        line.m_action = Action::ShowHelp;
        return line;
    }
    if (parser.isSet(kVersion)) {
        line.m_action = Action::ShowVersion;
        return line;
    }
    if (!parsed) {
        line.m_action = Action::Error;
        line.m_error = parser.errorText();
        return line;
    }
    // The parser takes arguments[0] as the program, so any positional left is extra: "quellmark
    // foo" gives "Unexpected argument 'foo'."
    if (!parser.positionalArguments().isEmpty()) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return line;
    }
    if (parser.isSet(kLanguage)) {
        // Lower-cased first, so "EN" and "Zh" are taken too; the error quotes the value as it was
        // typed.
        const QString language = parser.value(kLanguage).toLower();
        if (language == u"en") {
            line.m_languageFlag = kLanguageEnglish;
        } else if (language == u"zh") {
            line.m_languageFlag = kLanguageChinese;
        } else {
            // The language flag stays -1 alongside the error.
            line.m_action = Action::Error;
            line.m_error = QStringLiteral("Unknown language '%1' (en or zh).").arg(parser.value(kLanguage));
        }
    }
    return line;
}

QString CommandLine::HelpText()
{
    // help2man makes the manual page from this text: a line ending in a colon
    // starts a section, option lines start with two spaces and a dash.
    return QStringLiteral("Usage: quellmark [options]\n"
                          "Finds the network video devices on the LAN (IP cameras, video servers,\n"
                          "recorders), changes their network settings, configures them, applies\n"
                          "parameter templates to many devices, upgrades firmware in bulk and plans\n"
                          "storage and recorder counts.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help           Show this help and exit.\n"
                          "  --version            Show the version and exit.\n"
                          "  --language en|zh     Start in English (en) or Chinese (zh) instead of\n"
                          "                       the desktop's language.\n"
                          "\n"
                          "Qt's own options (-platform, -style, ...) are taken as well.\n"
                          "\n"
                          "Environment:\n"
                          "  QUELLMARK_CONFINE    Where the tool may send: a comma-separated list of\n"
                          "                       interface names and IPv4 networks, e.g. \"lo\" or\n"
                          "                       \"eth1,192.168.1.0/24\". Searches, broadcasts and\n"
                          "                       connections then stay on those. Unset or empty:\n"
                          "                       every interface. A value that does not parse lets\n"
                          "                       nothing out at all.\n"
                          "  QUELLMARK_LANPROBE_PORT, QUELLMARK_WSD_PORT\n"
                          "                       Discovery and WS-Discovery ports in place of the\n"
                          "                       standard ones (for the device simulator).\n"
                          "  QUELLMARK_LIST_REGISTRY\n"
                          "                       When set, the devices found are listed on standard\n"
                          "                       error every few seconds (UTF-8 text).\n"
                          "\n"
                          "Files:\n"
                          "  $XDG_STATE_HOME/quellmark/ (default ~/.local/state/quellmark/)\n"
                          "                       The operation log, one file a month.\n"
                          "  $XDG_CONFIG_HOME/quellmark/ (default ~/.config/quellmark/)\n"
                          "                       Remembered settings (INI files).\n");
}

QString CommandLine::VersionText()
{
    // The version comes from BuildSettings as Latin-1 text and ends in a newline like the help
    // text.
    return QStringLiteral("quellmark %1\n").arg(QString::fromLatin1(BuildSettings::kVersion));
}
