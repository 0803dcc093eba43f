#pragma once

#include <QDialog>

// The About box: the product name of the main window's title, the program's
// version and a notice line, in the current language.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    static constexpr int kBtnOk = 1;
    static constexpr int kLblProduct = 1000;
    static constexpr int kLblVersion = 1001;

    explicit CAboutDlg(QWidget* parent = nullptr);
};
