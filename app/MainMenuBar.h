#pragma once

#include <QMenuBar>

#include <array>

class QAction;
class QActionGroup;
class QMenu;

// The main window's menus: File (quit), View (language, log pane, find in
// the device list), Tools (the pages, refresh) and Help (documentation,
// About), with the desktop's usual shortcuts. It only asks: the window
// decides what a request does.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    static constexpr int kPageCount = 6;
    // Object names of the actions, so tests find them.
    static constexpr int kActQuit = 5001;
    static constexpr int kActChinese = 5002;
    static constexpr int kActEnglish = 5003;
    static constexpr int kActDetachLog = 5004;
    static constexpr int kActFind = 5005;
    static constexpr int kActRefresh = 5006;
    static constexpr int kActDocumentation = 5007;
    static constexpr int kActAbout = 5008;
    static constexpr int kActFirstPage = 5010; // the six pages follow in order

    explicit MainMenuBar(QWidget* parent);

    void ApplyTexts();
    // Ticks the language shown (a refused change puts the tick back).
    void ShowLanguage(int languageFlag);
    QAction* Action(int id) const;

signals:
    void QuitRequested();
    void LanguageRequested(int languageFlag);
    void DetachLogRequested();
    void FindRequested();
    void RefreshRequested();
    void PageRequested(int index);
    void DocumentationRequested();
    void AboutRequested();

private:
    QAction* AddAction(QMenu* menu, int id, const QKeySequence& shortcut);

    QMenu* m_file = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_language = nullptr;
    QMenu* m_tools = nullptr;
    QMenu* m_help = nullptr;
    QActionGroup* m_languages = nullptr;
    std::array<QAction*, kPageCount> m_pages{};
};
