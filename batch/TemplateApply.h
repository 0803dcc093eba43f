#pragma once

#include "batch/TemplateSettings.h"
#include "devices/TempletParam.h"

#include <QString>

#include <vector>

// How one section of a template fared on one device.
enum class SectionOutcome {
    Applied,       // written, and what could be read back matches
    Failed,        // refused, a value out of the device's range, or read back different
    NotApplicable, // the device's protocol has no such section
};

struct SectionResult {
    QString section; // "camera", "imaging", "encoder[1]", ...
    SectionOutcome outcome = SectionOutcome::Applied;
    QString reason; // empty when applied
};

// Applies a template to one logged-in session through the device door: the
// sections its protocol understands are written, read back where the device
// tells them and compared; the others are reported as not applicable, one by
// one, never left out. Our own protocol takes the record's camera, common
// and channel sections; an ONVIF camera takes the settings section. Blocks
// until the device has answered every write: run it beside the user
// interface.
class TemplateApply {
public:
    TemplateApply(const tTempletParam& record, const TemplateSettings& settings);

    std::vector<SectionResult> ApplyTo(int sessionId, int channel = 0) const;

    // True when no section failed and at least one was applied.
    static bool Succeeded(const std::vector<SectionResult>& results);
    // "camera, encoder[1]": the sections with that outcome.
    static QString SectionsWith(const std::vector<SectionResult>& results, SectionOutcome outcome);

private:
    // One section of the settings part: where it goes and what it sets.
    struct Part {
        SettingsSection section;
        int channel;
        QString name;
        const std::vector<SettingChange>* changes;
    };
    std::vector<Part> Parts() const;
    void ApplyRecord(int sessionId, int channel, std::vector<SectionResult>& results) const;
    void ApplySettings(int sessionId, std::vector<SectionResult>& results) const;
    void RecordNotApplicable(std::vector<SectionResult>& results) const;
    void SettingsNotApplicable(std::vector<SectionResult>& results) const;

    const tTempletParam& m_record;
    const TemplateSettings& m_settings;
};
