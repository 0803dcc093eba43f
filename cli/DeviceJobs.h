#pragma once

#include "cli/DeviceReport.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

// The progress of a run as a bar on a terminal: each device counts from 0
// to 1 (an upgrade moves its part with its percentage). Draws nothing when
// the stream is not a terminal, so piped and logged output stays clean.
class ProgressBar {
public:
    ProgressBar(std::FILE* stream, int devices);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Set(int device, double fraction);
    // Takes the bar off the line before a result line is written.
    void Clear();
    bool Shown() const { return m_shown; }

    static QByteArray Render(double done, int finished, int devices, int width);

private:
    void Draw();

    std::FILE* m_stream;
    bool m_shown;
    std::mutex m_mutex;
    std::vector<double> m_fractions;
};

// Runs the work for every device (by index), at most jobs at once; each
// result goes to done as soon as it is there (from the worker's thread, one
// at a time), and all come back in the devices' order.
std::vector<DeviceReport> RunDeviceJobs(int count, int jobs, const std::function<DeviceReport(int index)>& work,
                                        const std::function<void(const DeviceReport&)>& done);
