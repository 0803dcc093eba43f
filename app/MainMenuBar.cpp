/*
 * Builds the main window's menu bar and turns each menu choice into a signal for the window to act
 * on. Every action is created with an empty text and named after its numeric id, so Action() can
 * find it later. ApplyTexts then fills in all menu titles and action texts from the current
 * language, and it must run again after a language change. ShowLanguage only moves the tick within
 * the exclusive language group.
 */
#include "app/MainMenuBar.h"

#include "common/LanguageManager.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// UI texts.
constexpr unsigned kTxtAbout = 101;
constexpr unsigned kTxtChinese = 269;
constexpr unsigned kTxtEnglish = 270;
constexpr unsigned kTxtFirstPageCaption = 2000; // the six page captions follow in order
constexpr unsigned kTxtDetachLog = 4602;
constexpr unsigned kTxtFile = 48001;
constexpr unsigned kTxtView = 48002;
constexpr unsigned kTxtTools = 48003;
constexpr unsigned kTxtHelp = 48004;
constexpr unsigned kTxtLanguage = 48005;
constexpr unsigned kTxtQuit = 48006;
constexpr unsigned kTxtRefresh = 48007;
constexpr unsigned kTxtFind = 48008;
constexpr unsigned kTxtDocumentation = 48014;

} // namespace

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent)
{
    // Menus start without titles; ApplyTexts, called at the end of the constructor, gives them
    // their texts.
    m_file = addMenu(QString());
    connect(AddAction(m_file, kActQuit, QKeySequence::Quit), &QAction::triggered, this, &MainMenuBar::QuitRequested);

    m_view = addMenu(QString());
    m_language = m_view->addMenu(QString());
    // A QActionGroup is exclusive by default, so ticking one language unticks the other.
    m_languages = new QActionGroup(this);
    for (const auto& [id, flag] :
         {std::pair{kActChinese, kLanguageChinese}, std::pair{kActEnglish, kLanguageEnglish}}) {
        QAction* action = AddAction(m_language, id, {});
        action->setCheckable(true);
        m_languages->addAction(action);
        // The flag is captured by value, so each of the two actions emits its own language rather
        // than the loop's last one.
        connect(action, &QAction::triggered, this, [this, language = flag] { emit LanguageRequested(language); });
    }
    connect(AddAction(m_view, kActDetachLog, {}), &QAction::triggered, this, &MainMenuBar::DetachLogRequested);
    connect(AddAction(m_view, kActFind, QKeySequence::Find), &QAction::triggered, this, &MainMenuBar::FindRequested);

    m_tools = addMenu(QString());
    for (int i = 0; i < kPageCount; ++i) {
        // Page i gets Ctrl plus the digit i + 1 and the id kActFirstPage + i; for example i = 2
        // gives Ctrl+3 and id 5012.
        QAction* action = AddAction(m_tools, kActFirstPage + i, QKeySequence(Qt::CTRL | (Qt::Key_1 + i)));
        connect(action, &QAction::triggered, this, [this, i] { emit PageRequested(i); });
        m_pages[static_cast<size_t>(i)] = action;
    }
    m_tools->addSeparator();
    connect(AddAction(m_tools, kActRefresh, QKeySequence::Refresh), &QAction::triggered, this,
            &MainMenuBar::RefreshRequested);

    m_help = addMenu(QString());
    connect(AddAction(m_help, kActDocumentation, {}), &QAction::triggered, this, &MainMenuBar::DocumentationRequested);
    connect(AddAction(m_help, kActAbout, {}), &QAction::triggered, this, &MainMenuBar::AboutRequested);
    ApplyTexts();
}

// The id as object name is what Action() and tests look up; an empty shortcut leaves the action
// without one.
QAction* MainMenuBar::AddAction(QMenu* menu, int id, const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QString::number(id));
    action->setShortcut(shortcut);
    return action;
}

QAction* MainMenuBar::Action(int id) const
{
    // findChild searches recursively, so actions owned by the submenus are found as well; an id
    // with no action gives null.
    return findChild<QAction*>(QString::number(id));
}

void MainMenuBar::ApplyTexts()
{
    const std::pair<QMenu*, unsigned> menus[] = {
        {m_file, kTxtFile}, {m_view, kTxtView}, {m_language, kTxtLanguage}, {m_tools, kTxtTools}, {m_help, kTxtHelp}};
    for (const auto& [menu, text] : menus)
        menu->setTitle(GetText(text));
    const std::pair<int, unsigned> actions[] = {
        {kActQuit, kTxtQuit},
        {kActChinese, kTxtChinese},
        {kActEnglish, kTxtEnglish},
        {kActDetachLog, kTxtDetachLog},
        {kActFind, kTxtFind},
        {kActRefresh, kTxtRefresh},
        {kActDocumentation, kTxtDocumentation},
        {kActAbout, kTxtAbout},
    };
    // Each text is set from scratch first, so calling ApplyTexts again after a language change
    // does not stack shortcut suffixes.
    for (const auto& [id, text] : actions)
        Action(id)->setText(GetText(text));
    // Quit and About keep the window's own shortcuts, which work with the
    // menu bar hidden too; the menu shows their keys.
    for (const auto& [id, keys] :
         {std::pair{kActQuit, QKeySequence(QKeySequence::Quit)}, std::pair{kActAbout, QKeySequence(Qt::Key_F1)}}) {
        // A standard key with no binding on the platform is an empty sequence and then adds no
        // tab.
        if (!keys.isEmpty())
            Action(id)->setText(Action(id)->text() + u'\t' + keys.toString(QKeySequence::NativeText));
    }
    // Page captions are consecutive text numbers, page i taking kTxtFirstPageCaption + i.
    for (int i = 0; i < kPageCount; ++i)
        m_pages[static_cast<size_t>(i)]->setText(GetText(kTxtFirstPageCaption + static_cast<unsigned>(i)));
}

void MainMenuBar::ShowLanguage(int languageFlag)
{
    // Any flag other than the Chinese one ticks English.
    Action(languageFlag == kLanguageChinese ? kActChinese : kActEnglish)->setChecked(true);
}
