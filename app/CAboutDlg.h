#pragma once

#include <QDialog>

// The About box: program name with version and a notice line. Its texts are
// fixed, not looked up.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
