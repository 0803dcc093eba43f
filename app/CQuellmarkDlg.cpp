#include "app/CQuellmarkDlg.h"

#include "app/CAboutDlg.h"
#include "common/CLS_BasePage.h"
#include "app/LogPaneList.h"
#include "batch/CLS_BatchUpdate.h"
#include "calc/CLS_NVrChannelCalc.h"
#include "calc/CLS_RecordCapacityCalc.h"
#include "common/BuildSettings.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/LanProbeSdk.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DiscoveryEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <cerrno>

std::atomic<CLS_BasePage*> CQuellmarkDlg::s_currentPage{nullptr};
std::mutex CQuellmarkDlg::s_credentialsMutex;
QString CQuellmarkDlg::s_userName = QString::fromLatin1(BuildSettings::kDefaultUserName);
QString CQuellmarkDlg::s_password = QString::fromLatin1(BuildSettings::kDefaultDevicePassword);

namespace {

constexpr int kPageButtonIds[CQuellmarkDlg::kPageCount] = {1000, 1001, 1002, 1003, 1004, 1005};
constexpr int kBatchSetupPage = 2;
constexpr int kBatchUpgradePage = 3;

template <class T> T* Tagged(T* control, int id)
{
    SetControlId(control, id);
    return control;
}

} // namespace

CQuellmarkDlg::CQuellmarkDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("102"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/res/quellmark.png")));
    BuildControls();
    resize(1120, 800);
}

CQuellmarkDlg::~CQuellmarkDlg()
{
    s_currentPage.store(nullptr);
    OperationLog::Instance().SetLogPane(nullptr);
    if (m_paneDetached)
        delete m_logPane;
}

void CQuellmarkDlg::BuildControls()
{
    auto* root = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < kPageCount; ++i) {
        auto* button = Tagged(new QPushButton(this), kPageButtonIds[i]);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumHeight(34);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { OnPageButton(i); });
        buttons->addWidget(button);
        m_pageButtons[static_cast<size_t>(i)] = button;
    }
    root->addLayout(buttons);

    m_frame = Tagged(new QGroupBox(this), 1068);
    m_frameLayout = new QVBoxLayout(m_frame);
    m_frameLayout->setContentsMargins(4, 4, 4, 4);
    root->addWidget(m_frame, 1);

    auto* credentials = new QHBoxLayout;
    m_userLabel = Tagged(new QLabel(this), 1009);
    m_userEdit = Tagged(new QLineEdit(this), 1008);
    m_userEdit->setReadOnly(true);
    m_passwordLabel = Tagged(new QLabel(this), 1010);
    m_passwordEdit = Tagged(new QLineEdit(this), 1011);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_logLabel = Tagged(new QLabel(this), 1006);
    m_writeFile = Tagged(new QCheckBox(this), 1106);
    m_languageBox = Tagged(new QComboBox(this), 1137);
    m_languageBox->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_userLabel), static_cast<QWidget*>(m_passwordLabel),
                       static_cast<QWidget*>(m_logLabel), static_cast<QWidget*>(m_writeFile)})
        w->installEventFilter(this);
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
    m_logPane = Tagged(new CDataTipListCtrl(this), 1116);
    m_logPane->setHeaderHidden(true);
    m_logPane->setColumnCount(2);
    m_logPane->setFixedHeight(150);
    m_paneSlot->addWidget(m_logPane);
    logRow->addLayout(m_paneSlot, 1);
    m_detachButton = Tagged(new QPushButton(this), 1126);
    m_detachButton->setFixedWidth(16);
    m_detachButton->setAutoDefault(false);
    m_detachButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(m_detachButton, &QPushButton::clicked, this, &CQuellmarkDlg::ToggleLogPane);
    logRow->addWidget(m_detachButton);
    root->addLayout(logRow);

    connect(m_passwordEdit, &QLineEdit::textChanged, this, &CQuellmarkDlg::OnCredentialsChanged);
    connect(m_writeFile, &QCheckBox::toggled, this, &CQuellmarkDlg::OnWriteFileToggled);
    connect(m_languageBox, qOverload<int>(&QComboBox::activated), this, &CQuellmarkDlg::OnLanguageSelected);
}

void CQuellmarkDlg::ApplyMainTexts()
{
    for (int i = 0; i < kPageCount; ++i)
        m_pageButtons[static_cast<size_t>(i)]->setText(GetText(2000 + static_cast<unsigned>(i)));
    m_userLabel->setText(GetText(2006));
    m_passwordLabel->setText(GetText(2007));
    m_logLabel->setText(GetText(2008));
    m_writeFile->setText(GetText(278));
    setWindowTitle(GetText(284));
    const QSignalBlocker block(m_languageBox);
    m_languageBox->clear();
    m_languageBox->insertItem(0, GetText(269), kLanguageChinese);
    m_languageBox->insertItem(1, GetText(270), kLanguageEnglish);
    m_languageBox->setCurrentIndex(m_languageIndex);
}

bool CQuellmarkDlg::Initialise()
{
    m_languageIndex = GetStartLanguageFlag();
    ApplyLanguageChoice(m_languageIndex);
    ApplyMainTexts();
    if (!StartLibraries())
        return false;

    // Log pane: two columns, the second as wide as the pane allows.
    m_logPane->header()->resizeSection(0, 50);
    m_logPane->header()->setStretchLastSection(true);
    m_logPane->setHeaderLabels({GetText(176), GetText(189)});
    m_paneSink = std::make_unique<LogPaneList>(m_logPane);
    OperationLog::Instance().SetLogPane(m_paneSink.get());

    QDeadlineTimer settle(m_settleMs);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    OnPageButton(0);
    m_userEdit->setText(QString::fromLatin1(BuildSettings::kDefaultUserName));
    m_passwordEdit->setText(QString::fromLatin1(BuildSettings::kDefaultDevicePassword));
    return true;
}

bool CQuellmarkDlg::StartLibraries()
{
    if (DevLink().Startup)
        return true;
    if (LoadDevLinkSDK(m_libraryFolder) != 0) {
        Prompt::Message(this, GetText(235), GetText(226), QMessageBox::Warning);
        return false;
    }
    if (DevLink().Startup)
        DevLink().Startup();
    if (DevLink().SetNotifyFunctionEx)
        DevLink().SetNotifyFunctionEx(&CQuellmarkDlg::DeviceMessageCallback, nullptr,
                                      &CQuellmarkDlg::ParamChangeCallback, this);
    const QString lanProbe = m_libraryFolder.isEmpty()
                                 ? QString::fromLatin1(kLanProbeFileName)
                                 : m_libraryFolder + u'/' + QString::fromLatin1(kLanProbeFileName);
    if (!LoadLanProbe(lanProbe)) {
        Prompt::Message(this, QStringLiteral("error in load LanProbe.dll"), QString(), QMessageBox::Warning, true);
        return false;
    }
    return DiscoveryEngine::Instance().Start() >= 0;
}

void CQuellmarkDlg::StopLibraries()
{
    s_currentPage.store(nullptr); // a notification still under way goes nowhere
    DiscoveryEngine::Instance().Stop();
    if (DevLink().Cleanup)
        DevLink().Cleanup();
}

CLS_BasePage* CQuellmarkDlg::CreatePage(int index)
{
    switch (index) {
    case 0:
        return new CLS_LanProbe(m_frame);
    case kBatchUpgradePage:
        return new CLS_BatchUpdate(m_frame);
    case 4:
        return new CLS_RecordCapacityCalc(m_frame);
    case 5:
        return new CLS_NVrChannelCalc(m_frame);
    default:
        return nullptr; // not available in this build
    }
}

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
    if (current == page)
        return 0;
    if (current)
        current->hide();
    s_currentPage.store(page);
    page->OnActivate(m_userEdit->text(), m_passwordEdit->text());
    page->show();
    return 0;
}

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
    for (int i = 0; i < kPageCount; ++i) {
        QPushButton* button = m_pageButtons[static_cast<size_t>(i)];
        button->setChecked(i == index);
        QFont font = button->font();
        font.setBold(i == index);
        button->setFont(font);
    }
}

void CQuellmarkDlg::OnPageButton(int index)
{
    if (IsOtherBatchPageBusy(index)) {
        // A refused click changes nothing, not even the button's look.
        m_pageButtons[static_cast<size_t>(index)]->setChecked(
            m_pages[static_cast<size_t>(index)] && s_currentPage.load() == m_pages[static_cast<size_t>(index)]);
        return;
    }
    MarkPageButton(index);
    if (ShowPage(index) != 0 && index == 0)
        WriteLogEntry(kLogFail, QString(), GetText(236), errno);
}

void CQuellmarkDlg::ToggleLogPane()
{
    if (!m_logPane)
        return;
    if (!m_paneDetached) {
        const QRect global(m_logPane->mapToGlobal(QPoint(0, 0)), m_logPane->size());
        m_paneSlot->removeWidget(m_logPane);
        m_logPane->setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        m_logPane->setMinimumHeight(m_logPane->height());
        m_logPane->setMaximumHeight(QWIDGETSIZE_MAX);
        m_logPane->setGeometry(global);
        m_logPane->show();
        m_paneDetached = true;
    } else {
        m_logPane->setParent(this, Qt::Widget);
        m_logPane->setFixedHeight(150);
        m_paneSlot->addWidget(m_logPane);
        m_logPane->show();
        m_paneDetached = false;
    }
}

void CQuellmarkDlg::OnLanguageSelected(int index)
{
    const int remembered = m_languageIndex;
    const int flag = m_languageBox->itemData(index).toInt();
    m_languageBox->setCurrentIndex(remembered);
    if (!Prompt::Question(this, GetText(288), GetText(40032), QMessageBox::Warning))
        return;
    m_languageIndex = index;
    m_languageBox->setCurrentIndex(index);
    ApplyLanguageChoice(flag);
    ApplyMainTexts();
    if (CLS_BasePage* page = s_currentPage.load())
        page->RefreshTexts(flag);
}

void CQuellmarkDlg::OnCredentialsChanged()
{
    std::lock_guard lock(s_credentialsMutex);
    s_userName = m_userEdit->text();
    s_password = m_passwordEdit->text();
}

void CQuellmarkDlg::OnWriteFileToggled(bool on)
{
    if (on)
        OperationLog::Instance().ModifyLogFlags(0, OperationLog::kToFile);
    else
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToFile, 0);
}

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
    // The window's own menu: the About item, unless its text is missing.
    const QString about = GetText(101);
    if (about.isEmpty())
        return;
    QMenu menu(this);
    connect(menu.addAction(about), &QAction::triggered, this, [this] {
        CAboutDlg dialog(this);
        dialog.exec();
    });
    menu.exec(event->globalPos());
}

void CQuellmarkDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter never ends the main window; Escape closes it like the close button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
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

void CQuellmarkDlg::InstallPageForTest(int index, CLS_BasePage* page)
{
    page->setParent(m_frame);
    page->hide();
    m_frameLayout->addWidget(page);
    m_pages[static_cast<size_t>(index)] = page;
}

void CQuellmarkDlg::DeviceMessageCallback(int logonId, unsigned message, int param, void* user)
{
    if (CLS_BasePage* page = s_currentPage.load())
        page->OnDeviceMessage(logonId, message, param, user);
}

void CQuellmarkDlg::ParamChangeCallback(int logonId, int channel, int paramType, void* data, void* user)
{
    if (CLS_BasePage* page = s_currentPage.load())
        page->OnParamChanged(logonId, channel, paramType, data, user);
}

QString CQuellmarkDlg::GetCurrentUserName()
{
    std::lock_guard lock(s_credentialsMutex);
    return s_userName;
}

QString CQuellmarkDlg::GetCurrentPassword()
{
    std::lock_guard lock(s_credentialsMutex);
    return s_password;
}
