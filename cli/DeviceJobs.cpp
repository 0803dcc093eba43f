/*
 * Runs per-device work on a pool of threads and shows overall progress as one terminal bar.
 * RunDeviceJobs hands each index to exactly one worker through an atomic counter and serialises
 * the done callback. ProgressBar keeps one fraction per device under its mutex and redraws the
 * whole line on every change.
 */
#include "cli/DeviceJobs.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 40;

} // namespace

ProgressBar::ProgressBar(std::FILE* stream, int devices)
    : m_stream(stream), m_shown(isatty(fileno(stream)) != 0), m_fractions(static_cast<std::size_t>(devices), 0.0)
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

QByteArray ProgressBar::Render(double done, int finished, int devices, int width)
{
    // Example: done 1.5 of 3 devices at width 40 gives share 0.5, so 20 hashes, 20 blanks and
    // "50%". With no devices the bar shows full.
    const double share = devices > 0 ? std::clamp(done / devices, 0.0, 1.0) : 1.0;
    const int filled = static_cast<int>(share * width);
    return "\r[" + QByteArray(filled, '#') + QByteArray(width - filled, ' ') + "] " + QByteArray::number(finished) +
           '/' + QByteArray::number(devices) + ' ' + QByteArray::number(static_cast<int>(share * 100)) + '%';
}

void ProgressBar::Set(int device, double fraction)
{
    // Nothing is stored while the bar is hidden, and indices out of range are ignored.
    if (!m_shown || device < 0 || device >= static_cast<int>(m_fractions.size()))
        return;
    std::lock_guard lock(m_mutex);
    m_fractions[static_cast<std::size_t>(device)] = std::clamp(fraction, 0.0, 1.0);
    Draw();
}

void ProgressBar::Clear()
{
    if (!m_shown)
        return;
    std::lock_guard lock(m_mutex);
    // A carriage return, then the escape sequence that erases to the end of the line.
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
}

void ProgressBar::Draw()
{
    double done = 0;
    int finished = 0;
    for (const double fraction : m_fractions) {
        done += fraction;
        finished += fraction >= 1.0 ? 1 : 0;
    }
    const QByteArray line = Render(done, finished, static_cast<int>(m_fractions.size()), kBarWidth);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_stream);
    std::fflush(m_stream);
}

std::vector<DeviceReport> RunDeviceJobs(int count, int jobs, const std::function<DeviceReport(int index)>& work,
                                        const std::function<void(const DeviceReport&)>& done)
{
    std::vector<DeviceReport> reports(static_cast<std::size_t>(std::max(count, 0)));
    std::atomic<int> next{0};
    std::mutex doneMutex;
    const auto worker = [&] {
        // Each index is handed out once, and a worker stops as soon as the counter passes count.
        for (int index = next++; index < count; index = next++) {
            DeviceReport report = work(index);
            std::lock_guard lock(doneMutex);
            if (done)
                done(report);
            // Each worker writes only its own index, so the preallocated vector needs no resizing.
            reports[static_cast<std::size_t>(index)] = std::move(report);
        }
    };
    std::vector<std::thread> workers;
    // Example: 5 devices with 8 jobs start 5 threads; 0 devices still start one thread, which
    // finds nothing to do.
    const int threads = std::clamp(jobs, 1, std::max(count, 1));
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(worker);
    for (std::thread& thread : workers)
        thread.join();
    return reports;
}
