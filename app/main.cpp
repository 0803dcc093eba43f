#include "app/CQuellmarkDlg.h"
#include "common/CommandLine.h"
#include "common/LanguageManager.h"

#include <QApplication>

#include <cstdio>

namespace {

QStringList ArgumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // Help and version before Qt starts: they need no display.
    const CommandLine early = CommandLine::Parse(ArgumentsOf(argc, argv));
    if (early.GetAction() == CommandLine::Action::ShowHelp) {
        std::fputs(CommandLine::HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (early.GetAction() == CommandLine::Action::ShowVersion) {
        std::fputs(CommandLine::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellmark"));
    // Qt has taken its own options from the line by now; what is left is ours.
    const CommandLine line = CommandLine::Parse(QCoreApplication::arguments());
    if (line.GetAction() == CommandLine::Action::Error) {
        std::fprintf(stderr, "quellmark: %s\nTry 'quellmark --help'.\n", qPrintable(line.Error()));
        return 2;
    }
    if (line.LanguageFlag() >= 0)
        SetStartLanguage(line.LanguageFlag());
    CQuellmarkDlg dialog;
    dialog.show();
    dialog.Initialise();
    dialog.exec();
    dialog.StopLibraries();
    return 0;
}
