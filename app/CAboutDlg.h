#pragma once

#include <QDialog>

// The About box: the product name of the main window's title, the program's
// version, a notice line, the licence and the link to the documentation, in
// the current language.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    static constexpr int kBtnOk = 1;
    static constexpr int kLblProduct = 1000;
    static constexpr int kLblVersion = 1001;
    static constexpr int kLblDocumentation = 1002;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // Opens the documentation with the desktop's opener; says so when none could.
    static void OpenDocumentation(QWidget* parent);
};
