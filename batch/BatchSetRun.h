#pragma once

#include "devices/TempletParam.h"

#include <QString>

#include <functional>
#include <mutex>

class WaitEvent;

// The sections of a template, as flags.
enum BatchSection : unsigned {
    kCameraSection = 1,
    kCommonSection = 2,
    kChannelSection = 4,
};

// The sections a template applies (their save flags set).
unsigned AppliedSections(const tTempletParam& record);
// The section whose write a parameter-change type confirms; 0 for the types a
// batch run does not wait for.
unsigned SectionOfChange(int paramType);

// The change reports of the one device being set up, fed from the device
// library's notification threads. A device counts as set up only when each
// section applied to it was confirmed by a report of its own and its session
// held throughout: a device that ignores one section, a late report of the
// device before, or a device that confirmed the first writes of a section and
// then dropped off must not pass for a device that took the template.
class SectionReports {
public:
    // From now on reports of this logon ID count; required: the sections
    // that must be confirmed (none: any report will do).
    void Begin(int logonId, unsigned required);
    void End();
    // True when the report is one of the device being set up and of a type
    // that confirms a section; the caller then wakes the waiting run.
    bool Accept(int logonId, int paramType);
    // The session of that logon ID was lost; the device being set up then
    // cannot have taken the rest of its writes.
    void Lose(int logonId);
    bool Complete() const;

private:
    mutable std::mutex m_mutex;
    bool m_active = false;
    int m_logonId = -1;
    unsigned m_required = 0;
    unsigned m_seen = 0;
    bool m_anySeen = false;
    bool m_lost = false;
};

// Applies one template to one device after another: the camera, common and
// channel sections through the parameter operations, a pause after each,
// then a wait for the device's change reports.
class BatchSetRun {
public:
    static constexpr int kSectionPauseMs = 1000;
    static constexpr int kReportWaitMs = 5000;

    // Waits of the run: a responsive pause, and a wait on the shared wait
    // event (0 signalled, -1 time out). Tests and benchmarks shorten or
    // measure them; empty: WaitWithMessages.
    struct Waits {
        std::function<void(int milliseconds)> pause;
        std::function<int(WaitEvent* event, int milliseconds)> wait;
    };

    BatchSetRun(const tTempletParam& record, SectionReports& reports, Waits waits = {});

    // 1 when the device confirmed every section applied within the wait
    // without losing its session, 0 otherwise (a timeout is never a success).
    int SetUpDevice(int logonId, int channel);

    // The reboot after a device was set up: through its session (logged as
    // "Setup Succeeded, Device rebooting" when the device took it), then by
    // MAC through the discovery library whatever the session said. A device
    // without a MAC (added by hand) is rebooted through its session only.
    static void RebootDevice(int logonId, const QString& ip, const QString& mac);

private:
    void Pause(int milliseconds);
    int Wait(int milliseconds);

    const tTempletParam& m_record;
    SectionReports& m_reports;
    Waits m_waits;
};
