#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for. main() parses it twice: once
// before Qt starts, so --help and --version answer on a terminal without a
// display, and once after QApplication has taken its own options (-platform,
// -style, ...), when anything left that is not ours is an error.
class CommandLine {
public:
    enum class Action { Run, ShowHelp, ShowVersion, Error };

    // arguments[0] is the program. Help wins over version, and both over
    // errors elsewhere on the line.
    static CommandLine Parse(const QStringList& arguments);

    Action GetAction() const { return m_action; }
    // kLanguageChinese or kLanguageEnglish from --language; -1 when not given
    // (the program then starts in the desktop's language).
    int LanguageFlag() const { return m_languageFlag; }
    // What was wrong, for Action::Error.
    QString Error() const { return m_error; }

    static QString HelpText();
    static QString VersionText();

private:
    Action m_action = Action::Run;
    int m_languageFlag = -1;
    QString m_error;
};
