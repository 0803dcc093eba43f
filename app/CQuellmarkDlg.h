#pragma once

#include "devices/DeviceEvents.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>

class CLS_BasePage;
class CDataTipListCtrl;
class FindBar;
class MainMenuBar;
class MainStatusBar;
class QButtonGroup;
class LogPaneList;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

// The main window: the menu bar, six page buttons, the page frame, the find
// bar, the device credentials, the operation log pane and the status bar.
// Starts the device libraries and forwards their notifications to the
// current page; remembers its size, page, lists and WriteFile tick between runs.
class CQuellmarkDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 6;

    // Control ids (object names).
    static constexpr int kWindowId = 102;
    static constexpr int kBtnFirstPage = 1000; // the six page buttons follow in order
    static constexpr int kLblLogs = 1006;
    static constexpr int kEditUserName = 1008;
    static constexpr int kLblUserName = 1009;
    static constexpr int kLblPassword = 1010;
    static constexpr int kEditPassword = 1011;
    static constexpr int kFramePages = 1068;
    static constexpr int kBoxWriteFile = 1106;
    static constexpr int kListLog = 1116;
    static constexpr int kBtnDetachLog = 1126;
    static constexpr int kComboLanguage = 1137;
    // Fits a 1366x768 screen with the desktop's panel and the title bar, and
    // is as wide as the widest page needs, so switching pages never widens it.
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 700;
    // How often the status bar looks at the device count and the busy state.
    static constexpr int kStatusIntervalMs = 1000;

    explicit CQuellmarkDlg(QWidget* parent = nullptr);
    ~CQuellmarkDlg() override;

    // Runs the start-up sequence; false when it ended early (no pages).
    bool Initialise();
    // Shuts the device libraries down, discovery first, once the window has
    // closed and before it goes, so that no library thread calls into a
    // process that is ending.
    void StopLibraries();
    // Where the device libraries are looked for; empty = the program's
    // private library folder (SharedLibrary).
    void SetLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    // How long start-up keeps handling events before showing the first page.
    void SetSettleTimeMs(int ms) { m_settleMs = ms; }

    int ShowPage(int index);
    CLS_BasePage* Page(int index) const { return m_pages[static_cast<size_t>(index)]; }
    void OnPageButton(int index);
    bool IsPaneDetached() const { return m_paneDetached; }
    void ToggleLogPane();
    void OnLanguageSelected(int index);
    int LanguageIndex() const { return m_languageIndex; }
    void ShowAbout();
    void ShowDocumentation();
    // F5: the current page's own refresh button, when it has one.
    void RefreshCurrentPage();
    // Ctrl+F: the find bar over the current page's device list.
    void FindInDeviceList();
    void UpdateStatus();
    MainMenuBar* MenuBar() const { return m_menuBar; }

    static CLS_BasePage* CurrentPage();
    // Reports of the device sessions, on library threads: to the page shown.
    static void DeliverNotice(const DeviceEvents::Notice& notice);
    static void DeliverParamChange(int sessionId, int channel, int paramType, void* data);
    // Tests run without a main window, or put a page of their own at an index.
    static void SetCurrentPageForTest(CLS_BasePage* page);
    void InstallPageForTest(int index, CLS_BasePage* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildControls();
    void ConnectShell();
    void ApplyMainTexts();
    void RestoreSettings();
    void SaveSettings();
    QTreeWidget* CurrentDeviceList() const;
    QWidget* CurrentRefreshButton() const;
    void OfferPageActions();
    bool StartLibraries();
    CLS_BasePage* CreatePage(int index);
    bool IsOtherBatchPageBusy(int index) const;
    void MarkPageButton(int index);
    int ShownPageIndex() const;
    void KeepPageButtonWidths();
    void OnCredentialsChanged();
    void OnWriteFileToggled(bool on);

    std::array<CLS_BasePage*, kPageCount> m_pages{};
    std::array<QPushButton*, kPageCount> m_pageButtons{};
    QButtonGroup* m_pageGroup = nullptr;
    QGroupBox* m_frame = nullptr;
    QVBoxLayout* m_frameLayout = nullptr;
    QLabel* m_userLabel = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_logLabel = nullptr;
    QCheckBox* m_writeFile = nullptr;
    CDataTipListCtrl* m_logPane = nullptr;
    QPushButton* m_detachButton = nullptr;
    QComboBox* m_languageBox = nullptr;
    QVBoxLayout* m_paneSlot = nullptr;
    QWidget* m_paneGap = nullptr; // holds the pane's place while it floats
    std::unique_ptr<LogPaneList> m_paneSink;
    MainMenuBar* m_menuBar = nullptr;
    MainStatusBar* m_statusBar = nullptr;
    FindBar* m_findBar = nullptr;
    QTimer m_statusTimer;
    bool m_paneDetached = false;
    int m_languageIndex = 1;
    QString m_libraryFolder;
    int m_settleMs = 1000;

    static std::atomic<CLS_BasePage*> s_currentPage;
};
