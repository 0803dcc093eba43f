/*
 * Builds and runs the main window: six page buttons select pages that are created on first use
 * inside one frame, with credentials, the log pane and a language choice below. Initialise orders
 * start-up: language, texts, device libraries, log sink, settle time, credential restore, then the
 * first page. StopLibraries must run before the window is destroyed. The shown page is held in the
 * static atomic s_currentPage, which both the GUI and the static Deliver callbacks read on library
 * threads, so clearing it cuts those reports off. The log pane can float as a window of its own
 * while a gap widget keeps its place.
 */
#include "app/CQuellmarkDlg.h"

#include "app/CAboutDlg.h"
#include "common/CLS_BasePage.h"
#include "app/LogPaneList.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_BatchUpdate.h"
#include "calc/CLS_NVrChannelCalc.h"
#include "calc/CLS_RecordCapacityCalc.h"
#include "common/BuildSettings.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"
#include "devices/LanProbeSdk.h"
#include "devices/RememberedCredentials.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DiscoveryEngine.h"
#include "discovery/RegistryListing.h"
#include "params/CLS_ParamConfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QThreadPool>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

// Library threads read this in the Deliver callbacks while the GUI writes it, hence atomic; while
// it is null, every report is dropped.
std::atomic<CLS_BasePage*> CQuellmarkDlg::s_currentPage{nullptr};

namespace {

// Button ids in m_pageGroup, slots in m_pages and the cases of CreatePage all use these indices,
// and the caption of page i is kTxtFirstPageCaption + i.
constexpr int kSearchPage = 0;
constexpr int kParamConfigPage = 1;
constexpr int kBatchSetupPage = 2;
constexpr int kBatchUpgradePage = 3;
constexpr int kRecordCapacityPage = 4;
constexpr int kNvrChannelPage = 5;
// The attached pane and the gap widget share this height, so floating the pane leaves the rows
// above it where they were.
constexpr int kLogPaneHeight = 150;
constexpr int kLogNumberWidth = 50;

// UI texts.
constexpr unsigned kTxtAbout = 101;
constexpr unsigned kTxtLogNumber = 176;
constexpr unsigned kTxtLogLine = 189;
constexpr unsigned kTxtNoClientLibrary = 235;
constexpr unsigned kTxtNote = 226;
constexpr unsigned kTxtNoSearchPage = 236;
constexpr unsigned kTxtChinese = 269;
constexpr unsigned kTxtEnglish = 270;
constexpr unsigned kTxtWriteFile = 278;
constexpr unsigned kTxtTitle = 284;
constexpr unsigned kTxtLanguageQuestion = 288;
constexpr unsigned kTxtFirstPageCaption = 2000; // the six page captions follow in order
constexpr unsigned kTxtUserName = 2006;
constexpr unsigned kTxtPassword = 2007;
constexpr unsigned kTxtLogs = 2008;
constexpr unsigned kTxtDetachLog = 4602;
constexpr unsigned kTxtNoteCaption = 40032;

// Sets the control id and returns the same pointer, so a control can be created, tagged and stored
// in one line.
template <class T> T* Tagged(T* control, int id)
{
    SetControlId(control, id);
    return control;
}

} // namespace

CQuellmarkDlg::CQuellmarkDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kWindowId));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/res/quellmark.png")));
    // Only the controls are made here; their texts, the libraries and the first page wait for
    // Initialise.
    BuildControls();
    resize(kDefaultWidth, kDefaultHeight);
}

CQuellmarkDlg::~CQuellmarkDlg()
{
    // Cleared first, so a library thread that is still reporting finds no page while the pages are
    // torn down with the window.
    s_currentPage.store(nullptr);
    OperationLog::Instance().SetLogPane(nullptr);
    // A detached pane has no parent, so Qt would not delete it with the window; an attached pane
    // is a child and goes with it.
    if (m_paneDetached)
        delete m_logPane;
}

void CQuellmarkDlg::BuildControls()
{
    auto* root = new QVBoxLayout(this);

    // One exclusive group: however a button is pressed (pointer, keyboard,
    // accessibility action), exactly one is checked and it names the page shown.
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    auto* buttons = new QHBoxLayout;
    // Button i gets id i in the group and control id kBtnFirstPage + i; the event filter gives it
    // a tooltip when its caption is cut off.
    for (int i = 0; i < kPageCount; ++i) {
        auto* button = Tagged(new QPushButton(this), kBtnFirstPage + i);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumHeight(34);
        button->installEventFilter(this);
        m_pageGroup->addButton(button, i);
        buttons->addWidget(button);
        m_pageButtons[static_cast<size_t>(i)] = button;
    }
    // idToggled fires for the button losing its check as well as for the one gaining it; only the
    // gaining one asks for a page.
    connect(m_pageGroup, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked)
            OnPageButton(index);
    });
    root->addLayout(buttons);

    m_frame = Tagged(new QGroupBox(this), kFramePages);
    m_frameLayout = new QVBoxLayout(m_frame);
    m_frameLayout->setContentsMargins(4, 4, 4, 4);
    root->addWidget(m_frame, 1);

    auto* credentials = new QHBoxLayout;
    m_userLabel = Tagged(new QLabel(this), kLblUserName);
    m_userEdit = Tagged(new QLineEdit(this), kEditUserName);
    MarkReadOnly(m_userEdit);
    m_userLabel->setBuddy(m_userEdit);
    m_passwordLabel = Tagged(new QLabel(this), kLblPassword);
    m_passwordEdit = Tagged(new QLineEdit(this), kEditPassword);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordLabel->setBuddy(m_passwordEdit);
    m_logLabel = Tagged(new QLabel(this), kLblLogs);
    m_writeFile = Tagged(new QCheckBox(this), kBoxWriteFile);
    m_languageBox = Tagged(new QComboBox(this), kComboLanguage);
    // The language box is built and connected but kept hidden; ApplyMainTexts still fills it.
    m_languageBox->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_userLabel), static_cast<QWidget*>(m_passwordLabel),
                       static_cast<QWidget*>(m_logLabel), static_cast<QWidget*>(m_writeFile)})
        w->installEventFilter(this);
    // The password field is filtered only so that eventFilter can keep any tooltip away from it.
    m_passwordEdit->installEventFilter(this);
    credentials->addWidget(m_logLabel);
    credentials->addWidget(m_writeFile);
    credentials->addStretch(1);
    credentials->addWidget(m_userLabel);
    credentials->addWidget(m_userEdit);
    credentials->addSpacing(12);
    credentials->addWidget(m_passwordLabel);
    credentials->addWidget(m_passwordEdit);
    root->addLayout(credentials);

    auto* logRow = new QHBoxLayout;
    m_paneSlot = new QVBoxLayout;
    m_logPane = Tagged(new CDataTipListCtrl(this), kListLog);
    m_logPane->setHeaderHidden(true);
    m_logPane->setColumnCount(2);
    m_logPane->setFixedHeight(kLogPaneHeight);
    m_paneSlot->addWidget(m_logPane);
    // The gap has the pane's fixed height and waits, hidden, below it in the same slot;
    // ToggleLogPane shows it while the pane floats.
    m_paneGap = new QWidget(this);
    m_paneGap->setFixedHeight(kLogPaneHeight);
    m_paneGap->hide();
    m_paneSlot->addWidget(m_paneGap);
    logRow->addLayout(m_paneSlot, 1);
    m_detachButton = Tagged(new QPushButton(this), kBtnDetachLog);
    m_detachButton->setFixedWidth(16);
    m_detachButton->setAutoDefault(false);
    m_detachButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(m_detachButton, &QPushButton::clicked, this, &CQuellmarkDlg::ToggleLogPane);
    logRow->addWidget(m_detachButton);
    root->addLayout(logRow);

    // Only the password field is watched. Initialise sets the user name first, so the password
    // change that follows carries both fields to the credential store.
    connect(m_passwordEdit, &QLineEdit::textChanged, this, &CQuellmarkDlg::OnCredentialsChanged);
    connect(m_writeFile, &QCheckBox::toggled, this, &CQuellmarkDlg::OnWriteFileToggled);
    connect(m_languageBox, qOverload<int>(&QComboBox::activated), this, &CQuellmarkDlg::OnLanguageSelected);

    // The window closes by its close button or the desktop's quit keys only.
    connect(new QShortcut(QKeySequence::Quit, this), &QShortcut::activated, this, &QWidget::close);
    // F1 opens the About box; the context menu shows the same key beside its item.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &CQuellmarkDlg::ShowAbout);
}

void CQuellmarkDlg::ApplyMainTexts()
{
    for (int i = 0; i < kPageCount; ++i)
        m_pageButtons[static_cast<size_t>(i)]->setText(GetText(kTxtFirstPageCaption + static_cast<unsigned>(i)));
    // Captions change width with the language, so the bold-width minimums are measured again after
    // each new set of captions.
    KeepPageButtonWidths();
    m_userLabel->setText(GetText(kTxtUserName));
    m_passwordLabel->setText(GetText(kTxtPassword));
    m_logLabel->setText(GetText(kTxtLogs));
    m_writeFile->setText(GetText(kTxtWriteFile));
    setWindowTitle(GetText(kTxtTitle));
    // The one product name the desktop shows beside window titles and that
    // message captions without a text of their own carry.
    QGuiApplication::setApplicationDisplayName(GetText(kTxtTitle));
    // The pane is a window of its own while detached: the same product name.
    m_logPane->setWindowTitle(GetText(kTxtLogs) + QStringLiteral(" - ") + GetText(kTxtTitle));
    m_logPane->setAccessibleName(GetText(kTxtLogs));
    m_detachButton->setToolTip(GetText(kTxtDetachLog));
    m_detachButton->setAccessibleName(GetText(kTxtDetachLog));
    // Without the blocker, clearing and refilling the box would emit index-change signals; with
    // it, no handler sees them.
    const QSignalBlocker block(m_languageBox);
    m_languageBox->clear();
    // Each item carries its language flag as item data, which OnLanguageSelected reads back; index
    // 0 is Chinese and index 1 English.
    m_languageBox->insertItem(0, GetText(kTxtChinese), kLanguageChinese);
    m_languageBox->insertItem(1, GetText(kTxtEnglish), kLanguageEnglish);
    m_languageBox->setCurrentIndex(m_languageIndex);
    m_languageBox->setAccessibleName(GetText(kTxtEnglish) + QStringLiteral(" / ") + GetText(kTxtChinese));
}

// A bold caption is wider: each button is as wide as its bold caption needs
// from the start, so marking the current page moves nothing.
void CQuellmarkDlg::KeepPageButtonWidths()
{
    // For each button the size hint is measured with a bold copy of its font. The plain font then
    // goes back, and the measured width becomes the minimum.
    for (QPushButton* button : m_pageButtons) {
        const QFont plain = button->font();
        QFont bold = plain;
        bold.setBold(true);
        button->setMinimumWidth(0);
        button->setFont(bold);
        const int boldWidth = button->sizeHint().width();
        button->setFont(plain);
        button->setMinimumWidth(boldWidth);
    }
}

// Order matters. The language is applied before any text is read, and texts are set before
// StartLibraries so its warnings appear in that language. The log sink is attached only once the
// libraries run. When a library fails, this returns false before any page is made.
bool CQuellmarkDlg::Initialise()
{
    m_languageIndex = GetStartLanguageFlag();
    ApplyLanguageChoice(m_languageIndex);
    ApplyMainTexts();
    if (!StartLibraries())
        return false;

    // Log pane: two columns, the second as wide as the pane allows.
    m_logPane->header()->resizeSection(0, kLogNumberWidth);
    m_logPane->header()->setStretchLastSection(true);
    m_logPane->setHeaderLabels({GetText(kTxtLogNumber), GetText(kTxtLogLine)});
    m_paneSink = std::make_unique<LogPaneList>(m_logPane);
    OperationLog::Instance().SetLogPane(m_paneSink.get());

    // Handles events for m_settleMs (1000 ms unless SetSettleTimeMs changed it) in slices of at
    // most 20 ms, so events queued during start-up are processed before the first page appears.
    QDeadlineTimer settle(m_settleMs);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The devices' remembered credentials come from the secret store, which
    // may take its time to answer.
    QThreadPool::globalInstance()->start(
        [] { RememberedCredentials::Instance().Restore(CredentialStore::Instance()); });
    // The search page is requested as a button press would request it, so both the button marking
    // and the failure log entry apply.
    OnPageButton(kSearchPage);
    // The user name goes in before the password: only the password's change calls
    // OnCredentialsChanged, which then reads both fields.
    m_userEdit->setText(QString::fromLatin1(BuildSettings::kDefaultUserName));
    m_passwordEdit->setText(QString::fromLatin1(BuildSettings::kDefaultDevicePassword));
    return true;
}

// Returns true at once when DeviceAccess already runs, so nothing is started twice. The sequence
// is device access with the two static callbacks, then the LanProbe library from the same folder,
// then discovery, then the registry listing. Any failure ends start-up; the first two also show a
// warning.
bool CQuellmarkDlg::StartLibraries()
{
    DeviceAccess& access = DeviceAccess::Instance();
    if (access.Started())
        return true;
    // The ONVIF protocol is handed over before Start, so it is in place when the library begins.
    access.SetOnvifProtocol(std::make_unique<OnvifProtocol>());
    if (access.Start(m_libraryFolder, {&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange}) != 0) {
        Prompt::Message(this, GetText(kTxtNoClientLibrary), GetText(kTxtNote), QMessageBox::Warning);
        return false;
    }
    if (!LoadLanProbe(m_libraryFolder)) {
        Prompt::Message(this, QStringLiteral("error in load LanProbe.dll"), QString(), QMessageBox::Warning, true);
        return false;
    }
    // A negative result ends start-up without a message of its own.
    if (DiscoveryEngine::Instance().Start() < 0)
        return false;
    RegistryListing::StartIfAsked(this);
    return true;
}

void CQuellmarkDlg::StopLibraries()
{
    s_currentPage.store(nullptr); // a notification still under way goes nowhere
    DiscoveryEngine::Instance().Stop();
    DeviceAccess::Instance().Stop();
}

// Pages are created as children of the frame; any index outside the six cases gives null, which
// ShowPage reports as -1.
CLS_BasePage* CQuellmarkDlg::CreatePage(int index)
{
    switch (index) {
    case kSearchPage:
        return new CLS_LanProbe(m_frame);
    case kParamConfigPage:
        return new CLS_ParamConfig(m_frame);
    case kBatchSetupPage:
        return new CLS_BatchSet(m_frame);
    case kBatchUpgradePage:
        return new CLS_BatchUpdate(m_frame);
    case kRecordCapacityPage:
        return new CLS_RecordCapacityCalc(m_frame);
    case kNvrChannelPage:
        return new CLS_NVrChannelCalc(m_frame);
    default:
        return nullptr; // not available in this build
    }
}

// Returns 0 when the page at index is shown, including when it already was, and -1 for an index
// outside 0..5 or a page that could not be made. Pages are created on first use, added to the
// frame hidden and kept from then on, so a page keeps its state between visits.
int CQuellmarkDlg::ShowPage(int index)
{
    if (index < 0 || index >= kPageCount)
        return -1;
    CLS_BasePage*& page = m_pages[static_cast<size_t>(index)];
    if (!page) {
        page = CreatePage(index);
        if (!page)
            return -1;
        page->hide();
        m_frameLayout->addWidget(page);
    }
    CLS_BasePage* current = s_currentPage.load();
    // A repeated request does nothing: OnActivate runs only when a page becomes the shown one.
    if (current == page)
        return 0;
    if (current)
        current->hide();
    // The pointer is switched before OnActivate, so reports that arrive during activation already
    // go to the new page.
    s_currentPage.store(page);
    page->OnActivate();
    page->show();
    return 0;
}

// Batch setup (2) and batch upgrade (3) exclude each other: a press on one is refused while the
// other waits for logons. Any other index is never refused here.
bool CQuellmarkDlg::IsOtherBatchPageBusy(int index) const
{
    const int other = index == kBatchSetupPage ? kBatchUpgradePage : index == kBatchUpgradePage ? kBatchSetupPage : -1;
    if (other < 0)
        return false;
    const CLS_BasePage* page = m_pages[static_cast<size_t>(other)];
    return page && page->IsWaitingForLogons();
}

void CQuellmarkDlg::MarkPageButton(int index)
{
    const QSignalBlocker quiet(m_pageGroup); // checking a button here is no new request
    m_pageGroup->setExclusive(false);        // so that no button may be checked before the first page
    for (int i = 0; i < kPageCount; ++i) {
        QPushButton* button = m_pageButtons[static_cast<size_t>(i)];
        // Example: index -1, which ShownPageIndex gives before any page is shown, leaves every
        // button unchecked and plain.
        button->setChecked(i == index);
        QFont font = button->font();
        // The bold caption fits without resizing because KeepPageButtonWidths has already sized
        // each button for it.
        font.setBold(i == index);
        button->setFont(font);
    }
    m_pageGroup->setExclusive(true);
}

// The position of the shown page in m_pages, or -1 when no page is shown or the shown one was set
// by a test outside that array.
int CQuellmarkDlg::ShownPageIndex() const
{
    const auto shown = std::find(m_pages.begin(), m_pages.end(), s_currentPage.load());
    return shown == m_pages.end() ? -1 : static_cast<int>(shown - m_pages.begin());
}

// Refusal and failure both end in MarkPageButton with the index actually shown, so the checked
// button always matches the page in the frame. Example: pressing batch upgrade while batch setup
// waits for logons re-checks batch setup. Only a failure of the search page is logged, with errno
// as it stands at that moment.
void CQuellmarkDlg::OnPageButton(int index)
{
    // A refused press or a page that cannot be made changes nothing: the
    // button of the page shown stays the checked one.
    const int result = IsOtherBatchPageBusy(index) ? -1 : ShowPage(index);
    MarkPageButton(ShownPageIndex());
    if (result != 0 && index == kSearchPage)
        WriteLogEntry(kLogFail, QString(), GetText(kTxtNoSearchPage), errno);
}

// Detaching and re-attaching alternate according to m_paneDetached; while the pane floats it has
// no parent, so the destructor deletes it in that state.
void CQuellmarkDlg::ToggleLogPane()
{
    if (!m_logPane)
        return;
    if (!m_paneDetached) {
        // The screen rectangle is taken while the pane still has its parent, so the floating
        // window opens exactly where the pane was.
        const QRect global(m_logPane->mapToGlobal(QPoint(0, 0)), m_logPane->size());
        // The gap keeps the page where it was: a growing page would slide
        // its fields and buttons under the floating pane.
        m_paneGap->show();
        m_paneSlot->removeWidget(m_logPane);
        m_logPane->setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        // While floating, the pane may grow but never shrink below the height it had inside the
        // window.
        m_logPane->setMinimumHeight(m_logPane->height());
        m_logPane->setMaximumHeight(QWIDGETSIZE_MAX);
        m_logPane->setGeometry(global);
        m_logPane->show();
        m_paneDetached = true;
    } else {
        // As a child again, the pane gets its fixed height back and goes to slot position 0, above
        // the gap, which is hidden once more.
        m_logPane->setParent(this, Qt::Widget);
        m_logPane->setFixedHeight(kLogPaneHeight);
        m_paneSlot->insertWidget(0, m_logPane);
        m_paneGap->hide();
        m_logPane->show();
        m_paneDetached = false;
    }
}

// The flag is read from the chosen item before the box is set back to the remembered entry, so a
// declined change leaves the old language showing. Once the change is confirmed, the language, the
// main texts and the shown page's texts follow the new flag.
void CQuellmarkDlg::OnLanguageSelected(int index)
{
    const int remembered = m_languageIndex;
    const int flag = m_languageBox->itemData(index).toInt();
    m_languageBox->setCurrentIndex(remembered);
    if (!Prompt::Question(this, GetText(kTxtLanguageQuestion), GetText(kTxtNoteCaption), QMessageBox::Warning))
        return;
    m_languageIndex = index;
    m_languageBox->setCurrentIndex(index);
    ApplyLanguageChoice(flag);
    ApplyMainTexts();
    if (CLS_BasePage* page = s_currentPage.load())
        page->RefreshTexts(flag);
}

// Every edit of the password stores both fields as the default credentials and passes them on to
// LanProbe.
void CQuellmarkDlg::OnCredentialsChanged()
{
    CredentialStore::Instance().SetDefault({m_userEdit->text(), SecretText(m_passwordEdit->text())});
    HandCredentialsToLanProbe();
}

void CQuellmarkDlg::OnWriteFileToggled(bool on)
{
    if (on)
        OperationLog::Instance().ModifyLogFlags(0, OperationLog::kToFile);
    else
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToFile, 0);
}

// Every tooltip request on a filtered control is consumed. The caption shows, with '&' mnemonic
// markers removed, only when IsTextCutOff reports the control's text is clipped; otherwise any
// tooltip on screen is hidden. The password field never gets one.
bool CQuellmarkDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        if (control && control != m_passwordEdit && IsTextCutOff(control))
            QToolTip::showText(help->globalPos(), QString(CaptionOf(control)).remove(u'&'), control);
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CQuellmarkDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window's own menu, on empty space and on the page buttons: the
    // About item, unless its text is missing.
    const QString about = GetText(kTxtAbout);
    if (about.isEmpty())
        return;
    QMenu menu(this);
    QAction* item = menu.addAction(about, this, &CQuellmarkDlg::ShowAbout);
    // The key is shown beside the item; F1 itself works through the shortcut made in
    // BuildControls.
    item->setShortcut(QKeySequence(Qt::Key_F1));
    menu.exec(event->globalPos());
}

// The About box is modal and lives on the stack, so a fresh one is made for each request and is
// gone when exec returns.
void CQuellmarkDlg::ShowAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CQuellmarkDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape ends the main window: a stray key must not
    // lose the calculators' lists or a page's state.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Accepting the event without passing it on keeps QDialog's own Escape and Enter handling
        // from running.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

CLS_BasePage* CQuellmarkDlg::CurrentPage()
{
    return s_currentPage.load();
}

void CQuellmarkDlg::SetCurrentPageForTest(CLS_BasePage* page)
{
    s_currentPage.store(page);
}

// The page becomes a hidden child of the frame and takes this slot in m_pages; ShowPage shows it
// later like a page it made itself.
void CQuellmarkDlg::InstallPageForTest(int index, CLS_BasePage* page)
{
    page->setParent(m_frame);
    page->hide();
    m_frameLayout->addWidget(page);
    m_pages[static_cast<size_t>(index)] = page;
}

// Runs on a library thread. The page pointer is read once, and when no page is shown the notice is
// dropped.
void CQuellmarkDlg::DeliverNotice(const DeviceEvents::Notice& notice)
{
    if (CLS_BasePage* page = s_currentPage.load())
        page->OnDeviceNotice(notice);
}

// Parameter changes follow the same rule; data is passed on as received.
void CQuellmarkDlg::DeliverParamChange(int sessionId, int channel, int paramType, void* data)
{
    if (CLS_BasePage* page = s_currentPage.load())
        page->OnParamChanged(sessionId, channel, paramType, data);
}
