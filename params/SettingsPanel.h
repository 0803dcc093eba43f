#pragma once

#include "devices/DeviceSettings.h"

#include <QGroupBox>

#include <vector>

class QFormLayout;

// One section of an ONVIF camera's text settings as a group of controls,
// built from what the device told: sliders and spin boxes take the device's
// own range, lists its own choices, and a setting the device did not tell
// gets no control at all. Each control's object name is its setting's key.
// Knows nothing of sessions: the page reads and writes the device.
class SettingsPanel : public QGroupBox {
    Q_OBJECT
public:
    SettingsPanel(SettingsSection section, unsigned titleText, QWidget* parent);

    SettingsSection Section() const { return m_section; }
    // Shows the settings: the controls stay (and keep the focus) when the
    // device told the same keys as before, else they are made anew.
    void Show(const Settings& settings);
    void Clear();
    bool IsEmpty() const { return m_told.empty(); }
    // What the user changed since Show, in the device's words.
    std::vector<SettingChange> Changes() const;
    // The value a control shows now; empty for a key without a control.
    QString ValueOf(const QString& key) const;
    void ApplyTexts();

signals:
    // The user finished changing a control (a slider released, a choice
    // made, a text entered).
    void Edited();

private:
    QWidget* MakeControl(const Setting& setting);
    QWidget* MakeSlider(const Setting& setting);
    bool SameKeys(const Settings& settings) const;
    void Update(const Setting& setting);

    SettingsSection m_section;
    unsigned m_titleText;
    QFormLayout* m_form = nullptr;
    Settings m_told;
};
