#include "app/CQuellmarkDlg.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellmark"));
    CQuellmarkDlg dialog;
    dialog.show();
    dialog.Initialise();
    dialog.exec();
    dialog.StopLibraries();
    return 0;
}
