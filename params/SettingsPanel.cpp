/*
 * A group box that lays out one control per setting read from the device, with each control named
 * by the setting's key. Show builds the rows, or only refreshes values in place when the same keys
 * and kinds of control come back. ValueOf finds controls by that key, Changes passes what they
 * hold to ChangedSettings, and the Edited signal reports user edits to the page. m_told keeps the
 * settings last shown and is the baseline for changes.
 */
#include "params/SettingsPanel.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "params/OnvifSettingRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using OnvifSettingRules::Control;

int Rounded(double value)
{
    constexpr double kLimit = std::numeric_limits<int>::max();
    // Clamps before rounding so that out-of-range values fit in an int: 1e12 becomes 2147483647,
    // and lround sends 2.5 to 3.
    return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// The number a slider or spin box holds: the device's value, or the bottom
// of its range when the device told something else.
int NumberOf(const Setting& setting)
{
    bool ok = false;
    const double value = setting.value.toDouble(&ok);
    // Called only for settings that have a range, which ControlFor guarantees. A value of "auto"
    // with a minimum of 0 gives 0.
    return Rounded(ok ? value : *setting.minimum);
}

} // namespace

SettingsPanel::SettingsPanel(SettingsSection section, unsigned titleText, QWidget* parent)
    : QGroupBox(parent), m_section(section), m_titleText(titleText)
{
    m_form = new QFormLayout(this);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    ApplyTexts();
}

void SettingsPanel::ApplyTexts()
{
    setTitle(GetText(m_titleText));
    for (int row = 0; row < m_form->rowCount(); ++row) {
        auto* caption = qobject_cast<QLabel*>(m_form->itemAt(row, QFormLayout::LabelRole)->widget());
        if (caption && caption->buddy())
            caption->setText(OnvifSettingRules::CaptionOf(caption->buddy()->objectName()));
    }
}

// The controls may be the sender of the signal being handled (a save after
// a slider is let go reads the device again): they leave the panel at once
// and are deleted once control returns to the event loop.
void SettingsPanel::Clear()
{
    while (m_form->rowCount() > 0) {
        const QFormLayout::TakeRowResult row = m_form->takeRow(0);
        for (QLayoutItem* item : {row.labelItem, row.fieldItem}) {
            if (QWidget* widget = item ? item->widget() : nullptr) {
                // Detached at once so that findChild no longer sees these controls when new ones
                // with the same keys are made in the same pass.
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete item;
        }
    }
    m_told.clear();
}

bool SettingsPanel::SameKeys(const Settings& settings) const
{
    // The four-iterator form of std::equal also requires equal lengths. The kind of control is
    // compared using one fixed section, because only a change of kind matters and the panel's own
    // section is the same for both settings.
    return std::equal(settings.begin(), settings.end(), m_told.begin(), m_told.end(),
                      [](const Setting& a, const Setting& b) {
                          return a.key == b.key && a.choices == b.choices && a.readOnly == b.readOnly &&
                                 OnvifSettingRules::ControlFor(SettingsSection::Imaging, a) ==
                                     OnvifSettingRules::ControlFor(SettingsSection::Imaging, b);
                      });
}

// The value and range of a control that stays, without reporting an edit.
void SettingsPanel::Update(const Setting& setting)
{
    if (auto* slider = findChild<QSlider*>(setting.key)) {
        // Signals are blocked so that setting the value does not emit Edited and start another
        // save.
        const QSignalBlocker quiet(slider);
        slider->setRange(Rounded(*setting.minimum), Rounded(*setting.maximum));
        slider->setValue(NumberOf(setting));
        // The value label's own connection is blocked too, so it is set by hand; it is the only
        // label in the slider's row.
        if (auto* value = slider->parentWidget()->findChild<QLabel*>())
            value->setNum(slider->value());
    } else if (auto* spin = findChild<QSpinBox*>(setting.key)) {
        const QSignalBlocker quiet(spin);
        spin->setRange(Rounded(*setting.minimum), Rounded(*setting.maximum));
        spin->setValue(NumberOf(setting));
    } else if (auto* list = findChild<QComboBox*>(setting.key)) {
        const QSignalBlocker quiet(list);
        // A value that is not among the choices selects the first one.
        list->setCurrentIndex(std::max(0, list->findData(setting.value)));
    } else if (auto* check = findChild<QCheckBox*>(setting.key)) {
        const QSignalBlocker quiet(check);
        check->setChecked(setting.value == u"true");
    } else if (auto* edit = findChild<QLineEdit*>(setting.key)) {
        const QSignalBlocker quiet(edit);
        edit->setText(setting.value);
    }
}

void SettingsPanel::Show(const Settings& settings)
{
    // Reusing the controls keeps focus and keeps alive any control whose signal may still be being
    // handled. m_told is replaced so that later changes compare against the new values.
    if (!m_told.empty() && SameKeys(settings)) {
        m_told = settings;
        for (const Setting& setting : settings)
            Update(setting);
        return;
    }
    Clear();
    m_told = settings;
    for (const Setting& setting : settings) {
        QWidget* control = MakeControl(setting);
        auto* caption = new QLabel(OnvifSettingRules::CaptionOf(setting.key), this);
        // For slider rows the buddy is the slider, whose object name is the key that ApplyTexts
        // reads.
        caption->setBuddy(control->focusProxy() ? control->focusProxy() : control);
        caption->setWordWrap(true);
        m_form->addRow(caption, control);
    }
}

QWidget* SettingsPanel::MakeControl(const Setting& setting)
{
    switch (OnvifSettingRules::ControlFor(m_section, setting)) {
    case Control::Slider:
        return MakeSlider(setting);
    case Control::Spin: {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(setting.key);
        spin->setRange(Rounded(*setting.minimum), Rounded(*setting.maximum));
        spin->setValue(NumberOf(setting));
        spin->setEnabled(!setting.readOnly);
        // Each control reports only finished user actions. editingFinished, activated and clicked
        // are not emitted by the programmatic changes in Update.
        connect(spin, &QSpinBox::editingFinished, this, &SettingsPanel::Edited);
        return spin;
    }
    case Control::List: {
        auto* list = new QComboBox(this);
        list->setObjectName(setting.key);
        for (const QString& choice : setting.choices)
            list->addItem(OnvifSettingRules::ChoiceCaption(setting.key, choice), choice);
        list->setCurrentIndex(std::max(0, list->findData(setting.value)));
        list->setEnabled(!setting.readOnly);
        connect(list, &QComboBox::activated, this, &SettingsPanel::Edited);
        return list;
    }
    case Control::Check: {
        auto* check = new QCheckBox(this);
        check->setObjectName(setting.key);
        check->setChecked(setting.value == u"true");
        check->setEnabled(!setting.readOnly);
        connect(check, &QCheckBox::clicked, this, &SettingsPanel::Edited);
        return check;
    }
    case Control::Edit:
        break;
    }
    auto* edit = new QLineEdit(setting.value, this);
    edit->setObjectName(setting.key);
    MarkReadOnly(edit, setting.readOnly);
    connect(edit, &QLineEdit::editingFinished, this, &SettingsPanel::Edited);
    return edit;
}

// A slider with the value beside it; the row's caption names the slider.
QWidget* SettingsPanel::MakeSlider(const Setting& setting)
{
    auto* row = new QWidget(this);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(setting.key);
    slider->setRange(Rounded(*setting.minimum), Rounded(*setting.maximum));
    slider->setValue(NumberOf(setting));
    slider->setEnabled(!setting.readOnly);
    auto* value = new QLabel(QString::number(slider->value()), row);
    // Wide enough for five digits, so the row does not shift as the value changes.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider, 1);
    layout->addWidget(value);
    row->setFocusProxy(slider);
    connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
    connect(slider, &QSlider::sliderReleased, this, &SettingsPanel::Edited);
    // Keys and clicks on the groove change the value without a release.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        // While the slider is being dragged it is down, so a drag reports only once, on release.
        if (!slider->isSliderDown())
            emit Edited();
    });
    return row;
}

QString SettingsPanel::ValueOf(const QString& key) const
{
    // Tried in the order the kinds of control are made; a key with no control gives an empty
    // string.
    if (const auto* slider = findChild<QSlider*>(key))
        return QString::number(slider->value());
    if (const auto* spin = findChild<QSpinBox*>(key))
        return QString::number(spin->value());
    if (const auto* list = findChild<QComboBox*>(key))
        return list->currentData().toString();
    if (const auto* check = findChild<QCheckBox*>(key))
        return check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto* edit = findChild<QLineEdit*>(key))
        return edit->text();
    return {};
}

std::vector<SettingChange> SettingsPanel::Changes() const
{
    std::vector<SettingChange> edited;
    for (const Setting& setting : m_told)
        edited.push_back({setting.key, ValueOf(setting.key)});
    return OnvifSettingRules::ChangedSettings(m_told, edited);
}
