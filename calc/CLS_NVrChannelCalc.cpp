/*
 * Converts between recorder counts and camera counts on a page with five recorder-size rows and
 * one camera field. Each of the six count edits is made by NewCountEdit: every text change goes
 * through GuardRange, which restores m_lastAccepted when a value is not allowed, and leaving the
 * edit runs CheckDigits, which turns non-digit text into 0. CamerasFromRecorders passes the ticked
 * sizes and their counts to NvrChannelMath for a camera total; RecordersFromCameras asks it to
 * spread a camera count over the ticked sizes. Both write plain text into read-only result panes,
 * which a language change clears.
 */
#include "calc/CLS_NVrChannelCalc.h"

#include "calc/CalcUiFun.h"
#include "calc/NvrChannelMath.h"
#include "common/CommonFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Per recorder size, in the order of NvrChannelMath::kSizes.
struct SizeIds {
    // Object name of the size's check box.
    int check;
    // Object name of the size's count edit.
    int count;
    // Object name of the label after the count edit.
    int unit;
    unsigned caption; // check box caption
    unsigned name;    // name in messages and results
};
// Control ids: box, count field and unit label of each size.
constexpr int kBox64 = 1015, kEdit64 = 1001, kLblUnit64 = 1118;
constexpr int kBox32 = 1016, kEdit32 = 1003, kLblUnit32 = 1119;
constexpr int kBox16 = 1017, kEdit16 = 1002, kLblUnit16 = 1121;
constexpr int kBox8 = 1018, kEdit8 = 1004, kLblUnit8 = 1120;
constexpr int kBox4 = 1020, kEdit4 = 1005, kLblUnit4 = 1122;

// UI texts.
constexpr unsigned kTxtRecorders = 103;
constexpr unsigned kTxtCameras = 117;
constexpr unsigned kTxtBox64 = 118, kTxtName64 = 135;
constexpr unsigned kTxtBox32 = 119, kTxtName32 = 136;
constexpr unsigned kTxtBox16 = 120, kTxtName16 = 137;
constexpr unsigned kTxtBox8 = 121, kTxtName8 = 138;
constexpr unsigned kTxtBox4 = 122, kTxtName4 = 139;
constexpr unsigned kTxtCamerasFromRecorders = 123;
constexpr unsigned kTxtRecordersFromCameras = 124;
constexpr unsigned kTxtResult = 125;
constexpr unsigned kTxtCameraTotal = 134;
constexpr unsigned kTxtUnit = 140;
constexpr unsigned kTxtCountsOf = 202;
constexpr unsigned kTxtCountRange = 203;
constexpr unsigned kTxtNoCameras = 204;
constexpr unsigned kTxtNoSize = 205;
constexpr unsigned kTxtTypedRange = 206;
constexpr unsigned kTxtPleaseInteger = 250;

// Entry i describes m_sizes[i] and the recorder size NvrChannelMath::kSizes[i], so all three
// tables must stay in the same order.
constexpr SizeIds kSizeIds[CLS_NVrChannelCalc::kSizeCount] = {
    {kBox64, kEdit64, kLblUnit64, kTxtBox64, kTxtName64}, {kBox32, kEdit32, kLblUnit32, kTxtBox32, kTxtName32},
    {kBox16, kEdit16, kLblUnit16, kTxtBox16, kTxtName16}, {kBox8, kEdit8, kLblUnit8, kTxtBox8, kTxtName8},
    {kBox4, kEdit4, kLblUnit4, kTxtBox4, kTxtName4},
};
// Width of each count edit, in digits.
constexpr int kCountDigits = 7;
constexpr int kResultMinWidth = 220;

} // namespace

CLS_NVrChannelCalc::CLS_NVrChannelCalc(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    BuildControls();
    ApplyTexts();
}

QLineEdit* CLS_NVrChannelCalc::NewCountEdit(int id)
{
    auto* edit = NewControl<QLineEdit>(this, id);
    edit->setAlignment(Qt::AlignRight);
    FitDigits(edit, kCountDigits);
    // textChanged also fires for SetNumber, so the value GuardRange writes back passes through
    // GuardRange again.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { GuardRange(edit); });
    // Digits are checked only on leaving the edit, so a half-typed value is not interrupted.
    OnFocusLost(edit, [this, edit] { CheckDigits(edit); });
    return edit;
}

void CLS_NVrChannelCalc::BuildControls()
{
    m_recordersLabel = NewControl<QLabel>(this, kLblRecorders);
    auto* sizes = new QGridLayout;
    sizes->setHorizontalSpacing(8);
    // Row i of the grid holds size i: check box, count edit and unit in columns 0 to 2.
    for (int i = 0; i < kSizeCount; ++i) {
        SizeRow& row = m_sizes[static_cast<size_t>(i)];
        row.check = NewControl<QCheckBox>(this, kSizeIds[i].check);
        row.count = NewCountEdit(kSizeIds[i].count);
        row.unit = NewControl<QLabel>(this, kSizeIds[i].unit);
        sizes->addWidget(row.check, i, 0);
        sizes->addWidget(row.count, i, 1);
        sizes->addWidget(row.unit, i, 2);
    }
    // The empty fourth column takes the spare width, keeping the rows packed on the left.
    sizes->setColumnStretch(3, 1);

    m_camerasLabel = NewControl<QLabel>(this, kLblCameras);
    m_camerasEdit = NewCountEdit(kEditCameras);
    m_camerasUnit = NewControl<QLabel>(this, kLblCamerasUnit);
    m_camerasButton = NewControl<QPushButton>(this, kBtnCamerasFromRecorders);
    m_recordersButton = NewControl<QPushButton>(this, kBtnRecordersFromCameras);
    m_camerasResultLabel = NewControl<QLabel>(this, kLblCamerasResult);
    m_recordersResultLabel = NewControl<QLabel>(this, kLblRecordersResult);
    m_camerasResult = NewControl<QPlainTextEdit>(this, kEditCamerasResult);
    m_recordersResult = NewControl<QPlainTextEdit>(this, kEditRecordersResult);
    // Captions name their fields for screen readers.
    m_camerasLabel->setBuddy(m_camerasEdit);
    m_camerasResultLabel->setBuddy(m_camerasResult);
    m_recordersResultLabel->setBuddy(m_recordersResult);
    // The result panes only show text the two calculations write.
    for (QPlainTextEdit* result : {m_camerasResult, m_recordersResult}) {
        result->setReadOnly(true);
        result->setMinimumWidth(kResultMinWidth);
    }
    // With auto-default off, Enter does not run a calculation.
    for (QPushButton* button : {m_camerasButton, m_recordersButton})
        button->setAutoDefault(false);

    auto* leftButton = new QHBoxLayout;
    leftButton->addWidget(m_camerasButton);
    leftButton->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_recordersLabel);
    left->addLayout(sizes);
    left->addLayout(leftButton);
    left->addWidget(m_camerasResultLabel);
    left->addWidget(m_camerasResult, 1);

    auto* cameras = new QHBoxLayout;
    cameras->addWidget(m_camerasEdit);
    cameras->addWidget(m_camerasUnit);
    cameras->addStretch(1);
    auto* rightButton = new QHBoxLayout;
    rightButton->addWidget(m_recordersButton);
    rightButton->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_camerasLabel);
    right->addLayout(cameras);
    right->addLayout(rightButton);
    right->addWidget(m_recordersResultLabel);
    right->addWidget(m_recordersResult, 1);

    // The recorders side and the cameras side share the width equally.
    auto* root = new QHBoxLayout(this);
    root->addLayout(left, 1);
    root->addSpacing(24);
    root->addLayout(right, 1);

    connect(m_camerasButton, &QPushButton::clicked, this, &CLS_NVrChannelCalc::CamerasFromRecorders);
    connect(m_recordersButton, &QPushButton::clicked, this, &CLS_NVrChannelCalc::RecordersFromCameras);
}

void CLS_NVrChannelCalc::RefreshTexts(int)
{
    ApplyTexts();
    // The results hold texts of the language they were made in, so they are cleared rather than
    // left stale.
    m_camerasResult->clear();
    m_recordersResult->clear();
}

void CLS_NVrChannelCalc::ApplyTexts()
{
    m_recordersLabel->setText(GetText(kTxtRecorders));
    for (int i = 0; i < kSizeCount; ++i) {
        const SizeRow& row = m_sizes[static_cast<size_t>(i)];
        row.check->setText(GetText(kSizeIds[i].caption));
        row.unit->setText(GetText(kTxtUnit));
        // A count field is named by its size's box: "NVR Number: 64ch NVR".
        row.count->setAccessibleName(GetText(kTxtRecorders) + QStringLiteral(": ") + GetText(kSizeIds[i].caption));
    }
    m_camerasButton->setText(GetText(kTxtCamerasFromRecorders));
    m_recordersButton->setText(GetText(kTxtRecordersFromCameras));
    m_camerasResultLabel->setText(GetText(kTxtResult));
    m_recordersResultLabel->setText(GetText(kTxtResult));
    m_camerasLabel->setText(GetText(kTxtCameras));
    m_camerasUnit->setText(GetText(kTxtUnit));
}

void CLS_NVrChannelCalc::GuardRange(QLineEdit* edit)
{
    // The last allowed value typed into any of the six edits is kept, since m_lastAccepted is
    // shared.
    const std::int64_t value = NvrChannelMath::ReadCount(edit->text());
    if (NvrChannelMath::IsTypedCountAllowed(value)) {
        m_lastAccepted = value;
        return;
    }
    // A refused value is replaced by the last accepted one, which may come from another edit.
    SetNumber(edit, m_lastAccepted);
    // The note is two texts joined: the count prefix and the allowed-range text.
    ShowNoteText(this, GetText(kTxtCountsOf) + GetText(kTxtTypedRange));
}

void CLS_NVrChannelCalc::CheckDigits(QLineEdit* edit)
{
    // Digit-only text is left alone; anything else is reported and replaced by 0.
    if (IsAllDigits(edit->text()))
        return;
    ShowNote(this, kTxtPleaseInteger);
    SetNumber(edit, 0);
}

void CLS_NVrChannelCalc::CamerasFromRecorders()
{
    // The message begins with the count prefix, and the name of each refused size is appended to
    // it in table order.
    QString message = GetText(kTxtCountsOf);
    bool refused = false;
    std::vector<NvrChannelMath::Recorders> recorders;
    for (int i = 0; i < kSizeCount; ++i) {
        const SizeRow& row = m_sizes[static_cast<size_t>(i)];
        // Unticked sizes add nothing to the total, whatever their edits hold.
        if (!row.check->isChecked())
            continue;
        const std::int64_t count = NvrChannelMath::ReadCount(row.count->text());
        // Every ticked size is checked before any result is shown, so one note can name all
        // refused sizes.
        if (!NvrChannelMath::IsRecorderCountValid(count)) {
            message += GetText(kSizeIds[i].name);
            refused = true;
        }
        recorders.push_back({NvrChannelMath::kSizes[static_cast<size_t>(i)], count});
    }
    // A single refused size withholds the whole result.
    if (refused) {
        ShowNoteText(this, message + GetText(kTxtCountRange));
        return;
    }
    // The result reads as caption, colon, total and unit, with no spaces added.
    m_camerasResult->setPlainText(QStringLiteral("%1:%2%3")
                                      .arg(GetText(kTxtCameraTotal))
                                      .arg(NvrChannelMath::CamerasForRecorders(recorders))
                                      .arg(GetText(kTxtUnit)));
}

void CLS_NVrChannelCalc::RecordersFromCameras()
{
    // Cleared first, so a refused request leaves no earlier result behind.
    m_recordersResult->clear();
    const std::int64_t cameras = NvrChannelMath::ReadCount(m_camerasEdit->text());
    // A camera count that is not positive is refused before any size is looked at.
    if (cameras <= 0) {
        ShowNote(this, kTxtNoCameras);
        return;
    }
    std::vector<int> sizes;
    std::vector<unsigned> names;
    // sizes and names are filled together, so names[i] is the name of sizes[i].
    for (int i = 0; i < kSizeCount; ++i) {
        if (!m_sizes[static_cast<size_t>(i)].check->isChecked())
            continue;
        sizes.push_back(NvrChannelMath::kSizes[static_cast<size_t>(i)]);
        names.push_back(kSizeIds[i].name);
    }
    // With no size ticked there is nothing to spread the cameras over.
    if (sizes.empty()) {
        Prompt::Message(this, GetText(kTxtNoSize), QGuiApplication::applicationDisplayName(), QMessageBox::Warning);
        return;
    }
    const std::vector<std::int64_t> counts = NvrChannelMath::RecordersForCameras(cameras, sizes);
    QString lines;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            lines += QStringLiteral("%1:%2%3\n").arg(GetText(names[i])).arg(counts[i]).arg(GetText(kTxtUnit));
    m_recordersResult->setPlainText(lines);
}
