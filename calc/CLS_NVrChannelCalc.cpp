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
    int check;
    int count;
    int unit;
    unsigned caption; // check box caption
    unsigned name;    // name in messages and results
};
constexpr SizeIds kSizeIds[CLS_NVrChannelCalc::kSizeCount] = {
    {1015, 1001, 1118, 118, 135}, {1016, 1003, 1119, 119, 136}, {1017, 1002, 1121, 120, 137},
    {1018, 1004, 1120, 121, 138}, {1020, 1005, 1122, 122, 139},
};
constexpr unsigned kUnitText = 140;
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
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { GuardRange(edit); });
    OnFocusLost(edit, [this, edit] { CheckDigits(edit); });
    return edit;
}

void CLS_NVrChannelCalc::BuildControls()
{
    m_recordersLabel = NewControl<QLabel>(this, 1014);
    auto* sizes = new QGridLayout;
    sizes->setHorizontalSpacing(8);
    for (int i = 0; i < kSizeCount; ++i) {
        SizeRow& row = m_sizes[static_cast<size_t>(i)];
        row.check = NewControl<QCheckBox>(this, kSizeIds[i].check);
        row.count = NewCountEdit(kSizeIds[i].count);
        row.unit = NewControl<QLabel>(this, kSizeIds[i].unit);
        sizes->addWidget(row.check, i, 0);
        sizes->addWidget(row.count, i, 1);
        sizes->addWidget(row.unit, i, 2);
    }
    sizes->setColumnStretch(3, 1);

    m_camerasLabel = NewControl<QLabel>(this, 1019);
    m_camerasEdit = NewCountEdit(1021);
    m_camerasUnit = NewControl<QLabel>(this, 1123);
    m_camerasButton = NewControl<QPushButton>(this, 1022);
    m_recordersButton = NewControl<QPushButton>(this, 1023);
    m_camerasResultLabel = NewControl<QLabel>(this, 1026);
    m_recordersResultLabel = NewControl<QLabel>(this, 1027);
    m_camerasResult = NewControl<QPlainTextEdit>(this, 1024);
    m_recordersResult = NewControl<QPlainTextEdit>(this, 1025);
    for (QPlainTextEdit* result : {m_camerasResult, m_recordersResult}) {
        result->setReadOnly(true);
        result->setMinimumWidth(kResultMinWidth);
    }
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
    m_camerasResult->clear();
    m_recordersResult->clear();
}

void CLS_NVrChannelCalc::ApplyTexts()
{
    m_recordersLabel->setText(GetText(103));
    for (int i = 0; i < kSizeCount; ++i) {
        m_sizes[static_cast<size_t>(i)].check->setText(GetText(kSizeIds[i].caption));
        m_sizes[static_cast<size_t>(i)].unit->setText(GetText(kUnitText));
    }
    m_camerasButton->setText(GetText(123));
    m_recordersButton->setText(GetText(124));
    m_camerasResultLabel->setText(GetText(125));
    m_recordersResultLabel->setText(GetText(125));
    m_camerasLabel->setText(GetText(117));
    m_camerasUnit->setText(GetText(kUnitText));
}

void CLS_NVrChannelCalc::GuardRange(QLineEdit* edit)
{
    const std::int64_t value = NvrChannelMath::ReadCount(edit->text());
    if (NvrChannelMath::IsTypedCountAllowed(value)) {
        m_lastAccepted = value;
        return;
    }
    SetNumber(edit, m_lastAccepted);
    ShowNoteText(this, GetText(202) + GetText(206));
}

void CLS_NVrChannelCalc::CheckDigits(QLineEdit* edit)
{
    if (IsAllDigits(edit->text()))
        return;
    ShowNote(this, 250);
    SetNumber(edit, 0);
}

void CLS_NVrChannelCalc::CamerasFromRecorders()
{
    QString message = GetText(202);
    bool refused = false;
    std::vector<NvrChannelMath::Recorders> recorders;
    for (int i = 0; i < kSizeCount; ++i) {
        const SizeRow& row = m_sizes[static_cast<size_t>(i)];
        if (!row.check->isChecked())
            continue;
        const std::int64_t count = NvrChannelMath::ReadCount(row.count->text());
        if (!NvrChannelMath::IsRecorderCountValid(count)) {
            message += GetText(kSizeIds[i].name);
            refused = true;
        }
        recorders.push_back({NvrChannelMath::kSizes[static_cast<size_t>(i)], count});
    }
    if (refused) {
        ShowNoteText(this, message + GetText(203));
        return;
    }
    m_camerasResult->setPlainText(QStringLiteral("%1:%2%3")
                                      .arg(GetText(134))
                                      .arg(NvrChannelMath::CamerasForRecorders(recorders))
                                      .arg(GetText(kUnitText)));
}

void CLS_NVrChannelCalc::RecordersFromCameras()
{
    m_recordersResult->clear();
    const std::int64_t cameras = NvrChannelMath::ReadCount(m_camerasEdit->text());
    if (cameras <= 0) {
        ShowNote(this, 204);
        return;
    }
    std::vector<int> sizes;
    std::vector<unsigned> names;
    for (int i = 0; i < kSizeCount; ++i) {
        if (!m_sizes[static_cast<size_t>(i)].check->isChecked())
            continue;
        sizes.push_back(NvrChannelMath::kSizes[static_cast<size_t>(i)]);
        names.push_back(kSizeIds[i].name);
    }
    if (sizes.empty()) {
        Prompt::Message(this, GetText(205), QGuiApplication::applicationDisplayName());
        return;
    }
    const std::vector<std::int64_t> counts = NvrChannelMath::RecordersForCameras(cameras, sizes);
    QString lines;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            lines += QStringLiteral("%1:%2%3\n").arg(GetText(names[i])).arg(counts[i]).arg(GetText(kUnitText));
    m_recordersResult->setPlainText(lines);
}
