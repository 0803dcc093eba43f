/*
 * Edits one ChannelEntry in a modal dialog: the caller sets a mode and an entry, runs the dialog
 * and reads Entry() back after it is accepted. Building the controls and applying the texts happen
 * once at construction; each show then calls ShowEntry, which puts the entry's type, resolution,
 * count and bit rate into the controls. A click on PAL or NTSC refills the resolution list, and a
 * resolution change shows its recommended rate and, until m_bitRateChosen is set, copies it into
 * the bit rate. Count and bit rate are range-checked when their edit loses focus and again in
 * Confirm, which alone writes the controls back into m_entry.
 */
#include "calc/CLS_AddChannel.h"

#include "calc/CalcUiFun.h"
#include "common/CommonFun.h"
#include "common/LanguageManager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used when the entry brings no positive count, and written back into the count edit when a typed
// count is refused.
constexpr int kDefaultChannelCount = 1;

// UI texts.
constexpr unsigned kTxtIpCamera = 155;
constexpr unsigned kTxtDvr = 156;
constexpr unsigned kTxtBitRateUnit = 211;
constexpr unsigned kTxtCountRange = 212;
constexpr unsigned kTxtBitRateRange = 213;
constexpr unsigned kTxtModifyTitle = 214;
constexpr unsigned kTxtAddTitle = 215;
constexpr unsigned kTxtPleaseInteger = 250;
constexpr unsigned kTxtCount = 1015;
constexpr unsigned kTxtResolution = 1026;
constexpr unsigned kTxtDeviceType = 1040;
constexpr unsigned kTxtPal = 1062;
constexpr unsigned kTxtNtsc = 1063;
constexpr unsigned kTxtRecommended = 2009;
constexpr unsigned kTxtBitRate = 2010;

// Callers treat every value other than the NTSC constant as PAL.
bool IsNtsc(int videoSystem)
{
    return videoSystem == ChannelEntry::kNtsc;
}

// The value of an all-digit text inside [low, high]; nothing otherwise.
// Reports UI text 250 for other characters and rangeText for a value out of
// range, and then puts fallback into the edit.
bool CheckRange(QWidget* owner, QLineEdit* edit, int low, int high, unsigned rangeText, int fallback)
{
    const QString text = edit->text();
    if (!IsAllDigits(text)) {
        ShowNote(owner, kTxtPleaseInteger);
    } else {
        // Longer texts than ten digits are out of range whatever they say.
        const long long value = text.size() > 10 ? high + 1LL : text.toLongLong();
        if (IsInRange(value, low, high))
            return true;
        ShowNote(owner, rangeText);
    }
    // The edit is never left holding refused text: after either note it holds the fallback.
    SetNumber(edit, fallback);
    // Puts the cursor after the fallback so that further typing appends to it.
    edit->setCursorPosition(edit->text().size());
    return false;
}

} // namespace

CLS_AddChannel::CLS_AddChannel(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    // A modal window of its own, unlike the pages.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The dialog is run with exec by its caller; modality keeps the calculator page from changing
    // while a channel is edited.
    setModal(true);
    BuildControls();
    ApplyTexts();
}

void CLS_AddChannel::BuildControls()
{
    m_typeLabel = NewControl<QLabel>(this, kLblType);
    m_typeBox = NewControl<QComboBox>(this, kComboType);
    m_countLabel = NewControl<QLabel>(this, kLblCount);
    m_countEdit = NewControl<QLineEdit>(this, kEditCount);
    m_pal = NewControl<QRadioButton>(this, kRadioPal);
    m_ntsc = NewControl<QRadioButton>(this, kRadioNtsc);
    m_resolutionLabel = NewControl<QLabel>(this, kLblResolution);
    m_resolutionBox = NewControl<QComboBox>(this, kComboResolution);
    m_recommendedLabel = NewControl<QLabel>(this, kLblRecommended);
    m_recommendedEdit = NewControl<QLineEdit>(this, kEditRecommended);
    m_bitRateLabel = NewControl<QLabel>(this, kLblBitRate);
    m_bitRateEdit = NewControl<QLineEdit>(this, kEditBitRate);
    m_bitRateUnit = NewControl<QLabel>(this, kLblBitRateUnit);
    m_confirm = NewControl<QPushButton>(this, kBtnConfirm);
    m_confirm->setText(QStringLiteral("OK"));
    // With auto-default off, Enter does not press OK; only a click on it confirms.
    m_confirm->setAutoDefault(false);
    // The recommended rate is display only; ShowRecommendedBitRate fills it.
    MarkReadOnly(m_recommendedEdit);
    // Captions name their fields for screen readers.
    m_typeLabel->setBuddy(m_typeBox);
    m_countLabel->setBuddy(m_countEdit);
    m_resolutionLabel->setBuddy(m_resolutionBox);
    m_recommendedLabel->setBuddy(m_recommendedEdit);
    m_bitRateLabel->setBuddy(m_bitRateEdit);
    // Each edit is sized to hold eight digits.
    for (QLineEdit* edit : {m_countEdit, m_recommendedEdit, m_bitRateEdit})
        FitDigits(edit, 8);
    m_resolutionBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // The button ids are the video system constants, so idClicked hands FillResolutions the video
    // system itself.
    m_systems = new QButtonGroup(this);
    m_systems->addButton(m_pal, ChannelEntry::kPal);
    m_systems->addButton(m_ntsc, ChannelEntry::kNtsc);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    int row = 0;
    grid->addWidget(m_typeLabel, row, 0);
    grid->addWidget(m_typeBox, row++, 1, 1, 2);
    grid->addWidget(m_countLabel, row, 0);
    grid->addWidget(m_countEdit, row++, 1);
    auto* systems = new QHBoxLayout;
    systems->addWidget(m_pal);
    systems->addWidget(m_ntsc);
    systems->addStretch(1);
    grid->addLayout(systems, row++, 1, 1, 2);
    grid->addWidget(m_resolutionLabel, row, 0);
    grid->addWidget(m_resolutionBox, row++, 1, 1, 2);
    grid->addWidget(m_recommendedLabel, row, 0);
    grid->addWidget(m_recommendedEdit, row++, 1);
    grid->addWidget(m_bitRateLabel, row, 0);
    grid->addWidget(m_bitRateEdit, row, 1);
    grid->addWidget(m_bitRateUnit, row++, 2);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addSpacing(8);
    root->addLayout(buttons);
    root->setSizeConstraint(QLayout::SetMinimumSize);

    // idClicked fires only on a user click, not on setChecked, so ApplyTexts refills the
    // resolutions itself after ticking a system.
    connect(m_systems, &QButtonGroup::idClicked, this, [this](int videoSystem) { FillResolutions(videoSystem); });
    // FillResolutions blocks this signal while refilling and then calls ShowRecommendedBitRate
    // once on its own.
    connect(m_resolutionBox, &QComboBox::currentIndexChanged, this, [this] { ShowRecommendedBitRate(); });
    connect(m_confirm, &QPushButton::clicked, this, &CLS_AddChannel::Confirm);
    // textEdited fires only for typing, not for SetNumber, so the rate written by
    // ShowRecommendedBitRate or ShowEntry never marks it as chosen.
    connect(m_bitRateEdit, &QLineEdit::textEdited, this, [this] { m_bitRateChosen = true; });
    // A bad count is caught when the user leaves the edit, not on each keystroke.
    OnFocusLost(m_countEdit, [this] { CheckChannelCount(); });
    OnFocusLost(m_bitRateEdit, [this] { CheckBitRate(); });
}

void CLS_AddChannel::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_AddChannel::ApplyTexts()
{
    setWindowTitle(GetText(m_mode == Mode::Add ? kTxtAddTitle : kTxtModifyTitle));
    m_typeLabel->setText(GetText(kTxtDeviceType));
    m_countLabel->setText(GetText(kTxtCount));
    m_pal->setText(GetText(kTxtPal));
    m_ntsc->setText(GetText(kTxtNtsc));
    m_resolutionLabel->setText(GetText(kTxtResolution));
    m_recommendedLabel->setText(GetText(kTxtRecommended));
    m_bitRateLabel->setText(GetText(kTxtBitRate));
    m_bitRateUnit->setText(GetText(kTxtBitRateUnit));

    // Cleared and refilled so the item texts follow the language; the item data are the type
    // constants that ShowEntry finds with findData and Confirm reads with currentData.
    m_typeBox->clear();
    m_typeBox->addItem(GetText(kTxtIpCamera), ChannelEntry::kIpCamera);
    m_typeBox->addItem(GetText(kTxtDvr), ChannelEntry::kDvr);
    TickVideoSystem(m_entry.videoSystem);
    FillResolutions(m_entry.videoSystem);
    // In modify mode the count cannot be changed, and Confirm then skips its check.
    m_countEdit->setEnabled(m_mode == Mode::Add);
}

void CLS_AddChannel::showEvent(QShowEvent* event)
{
    CLS_BasePage::showEvent(event);
    // Runs after the base class's show handling, so the entry set before exec reaches the controls
    // each time the dialog appears.
    ShowEntry();
    // The texts just applied may need more room than the window had.
    resize(size().expandedTo(sizeHint()));
}

void CLS_AddChannel::ShowEntry()
{
    // The texts have just been applied: the video system is ticked and its
    // resolutions are listed.
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_entry.deviceType));
    const int match = m_resolutionBox->findText(m_entry.resolution, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The match is exact and case-sensitive; a resolution that is not listed falls back to the
    // first item.
    m_resolutionBox->setCurrentIndex(match > 0 ? match : 0);
    SetNumber(m_countEdit, m_entry.channelCount > 0 ? m_entry.channelCount : kDefaultChannelCount);
    // A row's own rate that differs from the recommendation was chosen by the user.
    const int recommended = RecommendedBitRate();
    // A rate below the minimum, as a default entry may carry, or one equal to the recommendation
    // is not treated as chosen, and the field keeps following the resolution.
    m_bitRateChosen = m_entry.bitRate >= ResolutionCatalog::kMinBitRate && m_entry.bitRate != recommended;
    // An unchosen rate shows the recommendation, raised to at least the minimum rate in case the
    // recommendation is lower or 0.
    SetNumber(m_bitRateEdit, m_bitRateChosen ? m_entry.bitRate : std::max(recommended, ResolutionCatalog::kMinBitRate));
}

void CLS_AddChannel::TickVideoSystem(int videoSystem)
{
    (IsNtsc(videoSystem) ? m_ntsc : m_pal)->setChecked(true);
}

int CLS_AddChannel::CheckedVideoSystem() const
{
    // Reports PAL whenever NTSC is not ticked.
    return m_ntsc->isChecked() ? ChannelEntry::kNtsc : ChannelEntry::kPal;
}

void CLS_AddChannel::FillResolutions(int videoSystem)
{
    // Any value other than NTSC selects the PAL texts.
    const int system = IsNtsc(videoSystem) ? ChannelEntry::kNtsc : ChannelEntry::kPal;
    {
        // Blocking the box keeps clear, addItem and setCurrentIndex from each running
        // ShowRecommendedBitRate; it runs once after the block.
        const QSignalBlocker quiet(m_resolutionBox);
        m_resolutionBox->clear();
        // Item i shows the text of catalog entry i for the system and carries that entry's
        // recommended kbps as its data, which RecommendedBitRate reads.
        for (int i = 0; i < ResolutionCatalog::kCount; ++i)
            m_resolutionBox->addItem(GetText(ResolutionCatalog::TextNumber(system, i)),
                                     ResolutionCatalog::Items()[static_cast<size_t>(i)].recommendedKbps);
        m_resolutionBox->setCurrentIndex(0);
    }
    ShowRecommendedBitRate();
}

int CLS_AddChannel::RecommendedBitRate() const
{
    // The index is -1 only when the box is empty.
    return m_resolutionBox->currentIndex() < 0 ? 0 : m_resolutionBox->currentData().toInt();
}

void CLS_AddChannel::ShowRecommendedBitRate()
{
    const int recommended = RecommendedBitRate();
    // With no recommendation the field is left empty instead of showing 0.
    m_recommendedEdit->setText(recommended > 0 ? QString::number(recommended) : QString());
    // A rate the user chose is kept; otherwise the new recommendation replaces the rate.
    if (!m_bitRateChosen && recommended > 0)
        SetNumber(m_bitRateEdit, recommended);
}

bool CLS_AddChannel::CheckChannelCount()
{
    // A refused count is replaced by the default count.
    return CheckRange(this, m_countEdit, ResolutionCatalog::kMinChannels, ResolutionCatalog::kMaxChannels,
                      kTxtCountRange, kDefaultChannelCount);
}

bool CLS_AddChannel::CheckBitRate()
{
    // A refused bit rate is replaced by the minimum rate.
    return CheckRange(this, m_bitRateEdit, ResolutionCatalog::kMinBitRate, ResolutionCatalog::kMaxBitRate,
                      kTxtBitRateRange, ResolutionCatalog::kMinBitRate);
}

void CLS_AddChannel::Confirm()
{
    // Disabled in modify mode, where the count stays as handed in.
    if ((m_countEdit->isEnabled() && !CheckChannelCount()) || !CheckBitRate())
        return;
    // Reached only when the checks pass, so a refused value leaves m_entry unchanged and the
    // dialog open.
    m_entry.deviceType = m_typeBox->currentData().toInt();
    m_entry.channelCount = m_countEdit->text().toInt();
    m_entry.bitRate = m_bitRateEdit->text().toInt();
    m_entry.videoSystem = CheckedVideoSystem();
    // The resolution is stored as the shown text of the chosen item.
    m_entry.SetResolution(m_resolutionBox->currentText());
    accept();
}

void CLS_AddChannel::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing here; Escape cancels like the close box.
    if (event->key() == Qt::Key_Escape) {
        // Escape rejects directly instead of going through the base class.
        reject();
        return;
    }
    // Every other key gets the base class's handling.
    CLS_BasePage::keyPressEvent(event);
}

void CLS_AddChannel::reject()
{
    // Ends the dialog with the rejected result, so RunChannelDialog reports false.
    QDialog::reject();
}
