/*
 * Carries out the command-line tool's commands. Run parses the DEVICE operands and checks a
 * template or firmware file once, before any device is touched. It then hands a per-command lambda
 * to ForEachDevice, which resolves each device's user and password, refuses over-long credentials,
 * opens a DeviceSession and runs the work through RunDeviceJobs. ForEachDevice writes each report,
 * then a summary, and takes the exit status from all reports. Each command method turns
 * DeviceAccess calls into a DeviceReport with an outcome, words, text and JSON data. Discover
 * instead runs the discovery engine for a set time and prints one line per found device.
 */
#include "cli/CliCommands.h"

#include "batch/SettingRules.h"
#include "batch/TemplateApply.h"
#include "batch/TemplateFile.h"
#include "batch/UpgradeTask.h"
#include "cli/DeviceJobs.h"
#include "cli/DeviceSession.h"
#include "cli/PasswordSource.h"
#include "cli/SessionEvents.h"
#include "common/BuildSettings.h"
#include "common/LanguageManager.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/LanProbeSdk.h"
#include "discovery/CsvFormat.h"
#include "discovery/DiscoveryEngine.h"
#include "net/TextCopy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <condition_variable>
#include <mutex>

namespace {

// Ids of texts fetched through GetText for the reports and usage errors.
constexpr unsigned kTextSetupSucceeded = 40036;
constexpr unsigned kTextSetupFailed = 40037;
constexpr unsigned kTextUpgradeSucceeded = 40043;
constexpr unsigned kTextUpgradeFailed = 40044;
constexpr unsigned kTextRebooting = 40050;
constexpr unsigned kTextOutOfRange = 4620;
constexpr unsigned kTextNotApplicable = 47101;
constexpr unsigned kTextPartlyApplied = 47102;
constexpr unsigned kTextTemplateUnusable = 47103;

// The user cameras of either kind start with: the window's default for our
// own devices, ONVIF's usual administrator for the others.
constexpr const char* kDefaultOnvifUser = "admin";
// Longest time one processEvents call may take while discovery runs, so the deadline is checked
// often.
constexpr int kDiscoverySliceMs = 20;

DeviceReport Report(DeviceOutcome outcome, const QString& message)
{
    DeviceReport report;
    report.outcome = outcome;
    report.message = message;
    return report;
}

// The report's words come from the outcome together with the result's reason.
DeviceReport FromResult(const DeviceResult& result)
{
    return Report(result.outcome, OutcomeWords(result.outcome, result.reason));
}

// One picture of a live stream, taken on the library's thread.
class PictureCatch {
public:
    // Callback handed to OpenVideo with the PictureCatch as context. Only the first frame with a
    // positive size is kept; later frames return at once under the lock. The copy gives the image
    // its own pixels, since a QImage built on a buffer only wraps it.
    static void Present(void* context, const unsigned char* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<PictureCatch*>(context);
        std::lock_guard lock(self->m_mutex);
        if (!self->m_picture.isNull() || width <= 0 || height <= 0)
            return;
        // BGRA bytes are 0xAARRGGBB words on this machine.
        self->m_picture = QImage(pixels, width, height, stride, QImage::Format_RGB32).copy();
        // Wakes Wait as soon as the picture is there.
        self->m_taken.notify_all();
    }

    // Returns a null image when nothing arrives in time. The predicate also covers a picture that
    // came in before Wait took the lock.
    QImage Wait(int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_picture.isNull(); });
        return m_picture;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_taken;
    QImage m_picture;
};

// Limits, choices and the read-only flag are written only when present, so an absent key means the
// device gave none.
QJsonObject SettingToJson(const Setting& setting)
{
    QJsonObject object{{QStringLiteral("value"), setting.value}};
    if (setting.minimum)
        object.insert(QStringLiteral("minimum"), *setting.minimum);
    if (setting.maximum)
        object.insert(QStringLiteral("maximum"), *setting.maximum);
    if (!setting.choices.isEmpty())
        object.insert(QStringLiteral("choices"), QJsonArray::fromStringList(setting.choices));
    if (setting.readOnly)
        object.insert(QStringLiteral("read_only"), true);
    return object;
}

// The range is shown only when both bounds exist: KEY=50, a tab, then (0 to 100).
QString SettingLine(const Setting& setting)
{
    QString line = setting.key + u'=' + setting.value;
    if (setting.minimum && setting.maximum)
        line += QStringLiteral("\t(%1 to %2)").arg(*setting.minimum).arg(*setting.maximum);
    if (!setting.choices.isEmpty())
        line += QStringLiteral("\t(%1)").arg(setting.choices.join(u'|'));
    if (setting.readOnly)
        line += QStringLiteral("\t(read-only)");
    return line;
}

// Decodes a fixed-size character field as UTF-8, using the length BoundedLength gives within its
// size, then trims the white space.
QString FieldText(const char* field, std::size_t size)
{
    return QString::fromUtf8(field, static_cast<qsizetype>(BoundedLength(field, size))).trimmed();
}

// The DEVICE form of a device discovery found.
QString DeviceOperand(const DeviceSearchInfo& info)
{
    const QString ip = FieldText(info.ip, sizeof info.ip);
    if (info.deviceType == DeviceEvents::kOnvifDeviceType) {
        const int port = info.httpPort > 0 ? info.httpPort : DeviceAddress::kOnvifDefaultPort;
        return port == DeviceAddress::kOnvifDefaultPort ? QStringLiteral("onvif://%1").arg(ip)
                                                        : QStringLiteral("onvif://%1:%2").arg(ip).arg(port);
    }
    const int port = info.servicePort > 0 ? info.servicePort : DeviceAddress::kOurDefaultPort;
    return QStringLiteral("%1:%2").arg(ip).arg(port);
}

// Writes the UTF-8 bytes as they are: no newline is added and nothing is flushed.
void Write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

} // namespace

// The request and the password source are held by reference, so both must outlive this object.
CliCommands::CliCommands(const CliRequest& request, PasswordSource& passwords, std::FILE* out, std::FILE* err)
    : m_request(request), m_passwords(passwords), m_out(out), m_err(err)
{
}

// Run uses this for every problem found before any device is contacted.
int CliCommands::Usage(const QString& why)
{
    Write(m_err, QStringLiteral("quellmark-cli: %1\n").arg(why));
    return kExitUsage;
}

// A user named in the DEVICE operand wins, then --user, then the default for the protocol. The
// password is looked up only after the user is settled, for the resolved target.
DeviceTarget CliCommands::TargetOf(const DeviceAddress& address)
{
    DeviceTarget target = address.target;
    if (!address.userGiven)
        target.userName = !m_request.user.isEmpty() ? m_request.user
                          : target.protocol == ProtocolKind::Onvif
                              ? QString::fromLatin1(kDefaultOnvifUser)
                              : QString::fromLatin1(BuildSettings::kDefaultUserName);
    target.password = SecretText(m_passwords.PasswordFor(target));
    return target;
}

int CliCommands::Run(const QStringList& operands)
{
    using Command = CliRequest::Command;
    if (m_request.command == Command::Discover)
        return Discover();
    std::vector<DeviceAddress> devices;
    // One bad operand stops the whole run with a usage error, so no device is touched.
    for (const QString& operand : operands) {
        QString error;
        const std::optional<DeviceAddress> address = DeviceAddress::Parse(operand, error);
        if (!address)
            return Usage(error);
        devices.push_back(*address);
    }
    if (devices.empty())
        return Usage(QStringLiteral("no DEVICE given"));

    // The file is checked once, before any device is touched.
    tTempletParam record;
    TemplateSettings settings;
    if (m_request.command == Command::ApplyTemplate) {
        std::string outOfRange;
        // An out-of-range template names the offending value. An unusable one names the file, and
        // either ends the run as a usage error.
        switch (LoadCheckedTemplate(m_request.file, record, settings, outOfRange)) {
        case TemplateLoad::Loaded:
            break;
        case TemplateLoad::OutOfRange:
            return Usage(GetText(kTextOutOfRange) + QString::fromStdString(outOfRange));
        case TemplateLoad::Unusable:
            return Usage(GetText(kTextTemplateUnusable) + QStringLiteral(": ") + m_request.file);
        }
    }
    if (m_request.command == Command::Upgrade) {
        const QFileInfo file(m_request.file);
        if (!file.isFile() || !file.isReadable())
            return Usage(QStringLiteral("cannot read the firmware file %1").arg(m_request.file));
        // UpgradeFileType gives 0 for a file that is neither .box nor .bin.
        if (UpgradeFileType(m_request.file) == 0)
            return Usage(QStringLiteral("%1 is neither a .box nor a .bin file").arg(m_request.file));
    }
    // Built for every command, from an empty record and settings when no template was loaded; only
    // ApplyTemplate uses it.
    const TemplateApply apply(record, settings);

    // Runs only for devices whose login succeeded. devices and apply are captured by reference and
    // live until ForEachDevice returns.
    return ForEachDevice(devices, [&](DeviceSession& session, int index, ProgressBar& progress) {
        switch (m_request.command) {
        case Command::Info:
            return Info(session, devices[static_cast<std::size_t>(index)]);
        case Command::Get:
            return Get(session);
        case Command::Set:
            return Set(session);
        case Command::Snapshot:
            return Snapshot(session);
        case Command::Reboot:
            return Reboot(session);
        case Command::ApplyTemplate:
            return ApplyTemplate(session, apply);
        case Command::Upgrade:
            return Upgrade(session, index, progress);
        // Discover returned earlier, so this covers only commands without a case here.
        default:
            return Report(DeviceOutcome::NotSupported, OutcomeWords(DeviceOutcome::NotSupported));
        }
    });
}

int CliCommands::ForEachDevice(const std::vector<DeviceAddress>& devices, const DeviceWork& work)
{
    const int count = static_cast<int>(devices.size());
    // The bar goes to the error stream so the result lines on the output stay clean.
    ProgressBar progress(m_err, count);
    ReportWriter writer(m_request.json, m_out);
    const std::vector<DeviceReport> reports = RunDeviceJobs(
        count, m_request.jobs,
        [&](int index) {
            const DeviceAddress& address = devices[static_cast<std::size_t>(index)];
            // Resolved per device, since the user and its password can differ from one operand to
            // the next.
            const DeviceTarget target = TargetOf(address);
            // A credential longer than the device's fields is refused whole,
            // never cut and sent.
            const DeviceCredential credential{target.userName, target.password};
            if (!credential.Fits()) {
                DeviceReport refused = Report(DeviceOutcome::BadValue, GetText(credential.TooLongTextId()));
                refused.device = address.text;
                return refused;
            }
            DeviceSession session;
            const DeviceResult login = session.Open(target);
            // A failed login becomes the device's report, and the work runs only on an open
            // session.
            DeviceReport report = login.Ok() ? work(session, index, progress) : FromResult(login);
            report.device = address.text;
            // The bar is set full whatever the outcome, including a failed login.
            progress.Set(index, 1.0);
            return report;
        },
        [&](const DeviceReport& report) {
            // The bar is cleared before each line is written, so a result is never printed into a
            // half-drawn bar.
            progress.Clear();
            writer.Write(report);
        });
    progress.Clear();
    // A summary is written only for several devices; one device's line already tells all.
    if (count > 1)
        Write(m_err, Summary(reports) + u'\n');
    // Built from every report; per the help, several outcomes give the highest status.
    return ExitStatus(reports);
}

DeviceReport CliCommands::Info(DeviceSession& session, const DeviceAddress& address)
{
    // Fields the device leaves empty are filled from the operand where possible.
    DeviceIdentity identity = DeviceAccess::Instance().ReadIdentity(session.Id());
    if (identity.address.isEmpty())
        identity.address = address.target.address;
    if (identity.protocol.isEmpty())
        identity.protocol =
            address.target.protocol == ProtocolKind::Onvif ? QStringLiteral("onvif") : QStringLiteral("ours");
    // The fixed order here is the order of the text line: manufacturer=... model=... and so on up
    // to protocol.
    const std::pair<const char*, QString> fields[] = {
        {"manufacturer", identity.manufacturer}, {"model", identity.model},
        {"firmware", identity.firmware},         {"serial", identity.serial},
        {"hardware", identity.hardware},         {"mac", identity.mac},
        {"address", identity.address},           {"protocol", identity.protocol},
    };
    DeviceReport report = Report(DeviceOutcome::Done, OutcomeWords(DeviceOutcome::Done));
    QStringList text;
    for (const auto& [key, value] : fields) {
        report.data.insert(QLatin1String(key), value);
        text << QStringLiteral("%1=%2").arg(QLatin1String(key), value);
    }
    report.text = text.join(u' ');
    return report;
}

DeviceReport CliCommands::Get(DeviceSession& session)
{
    Settings settings;
    const DeviceResult read =
        DeviceAccess::Instance().ReadSettings(session.Id(), m_request.section, m_request.channel, settings);
    // On a failed read the report carries only the outcome, with no section data.
    DeviceReport report = FromResult(read);
    if (!read.Ok())
        return report;
    QJsonObject values;
    for (const Setting& setting : settings) {
        // Each key maps to an object holding value and any limits, while details gets one readable
        // line per setting.
        values.insert(setting.key, SettingToJson(setting));
        report.details << SettingLine(setting);
    }
    report.data.insert(QStringLiteral("section"), SectionName(m_request.section));
    report.data.insert(QStringLiteral("channel"), m_request.channel);
    report.data.insert(QStringLiteral("settings"), values);
    return report;
}

DeviceReport CliCommands::Set(DeviceSession& session)
{
    return FromResult(
        DeviceAccess::Instance().ApplySettings(session.Id(), m_request.section, m_request.channel, m_request.changes));
}

// The live stream is closed before the picture is judged, so it is also closed on a timeout. The
// close comes before picture goes out of scope, since the callback holds its address.
DeviceReport CliCommands::Snapshot(DeviceSession& session)
{
    DeviceAccess& access = DeviceAccess::Instance();
    PictureCatch picture;
    const int video = access.OpenVideo(session.Id(), m_request.channel, 0, {&picture, &PictureCatch::Present});
    // A negative stream id means the stream did not open, reported as not supported.
    if (video < 0)
        return Report(DeviceOutcome::NotSupported, OutcomeWords(DeviceOutcome::NotSupported));
    const QImage image = picture.Wait(kSnapshotWaitMs);
    access.CloseVideo(session.Id(), video);
    if (image.isNull())
        return Report(DeviceOutcome::Refused,
                      OutcomeWords(DeviceOutcome::Refused, QStringLiteral("no picture arrived")));
    // Saved as PNG whatever the file's extension.
    if (!image.save(m_request.out, "PNG"))
        return Report(DeviceOutcome::Refused,
                      OutcomeWords(DeviceOutcome::Refused, QStringLiteral("cannot write %1").arg(m_request.out)));
    DeviceReport report = Report(DeviceOutcome::Done, OutcomeWords(DeviceOutcome::Done));
    report.text = QStringLiteral("%1 %2x%3").arg(m_request.out).arg(image.width()).arg(image.height());
    report.data.insert(QStringLiteral("file"), m_request.out);
    report.data.insert(QStringLiteral("width"), image.width());
    report.data.insert(QStringLiteral("height"), image.height());
    return report;
}

DeviceReport CliCommands::Reboot(DeviceSession& session)
{
    DeviceAccess& access = DeviceAccess::Instance();
    // The feature check comes first, so a device without reboot is never asked.
    if (!access.Features(session.Id()).reboot)
        return Report(DeviceOutcome::NotSupported, OutcomeWords(DeviceOutcome::NotSupported));
    if (access.Reboot(session.Id()) != 0)
        return Report(DeviceOutcome::Refused, OutcomeWords(DeviceOutcome::Refused));
    // Done means the device accepted the request; the restart itself is not awaited.
    return Report(DeviceOutcome::Done, GetText(kTextRebooting));
}

DeviceReport CliCommands::ApplyTemplate(DeviceSession& session, const TemplateApply& apply)
{
    const std::vector<SectionResult> results = apply.ApplyTo(session.Id(), m_request.channel);
    QJsonArray sections;
    QStringList failures;
    for (const SectionResult& result : results) {
        // Any outcome other than Applied or Failed is listed as not_applicable.
        const QString outcome = result.outcome == SectionOutcome::Applied  ? QStringLiteral("applied")
                                : result.outcome == SectionOutcome::Failed ? QStringLiteral("failed")
                                                                           : QStringLiteral("not_applicable");
        sections.append(QJsonObject{{QStringLiteral("section"), result.section},
                                    {QStringLiteral("outcome"), outcome},
                                    {QStringLiteral("reason"), result.reason}});
        // A failed section is listed as "section: reason", or as the bare section when it gives no
        // reason.
        if (result.outcome == SectionOutcome::Failed)
            failures << (result.reason.isEmpty() ? result.section
                                                 : result.section + QStringLiteral(": ") + result.reason);
    }
    const QString applied = TemplateApply::SectionsWith(results, SectionOutcome::Applied);
    const QString notApplicable = TemplateApply::SectionsWith(results, SectionOutcome::NotApplicable);
    DeviceReport report;
    // There are three cases: success, nothing failed yet not a success, or at least one failure.
    if (TemplateApply::Succeeded(results)) {
        report = Report(DeviceOutcome::Done, GetText(kTextSetupSucceeded));
    } else if (failures.isEmpty()) {
        // Nothing in the template is for this device's protocol.
        report = Report(DeviceOutcome::NotSupported,
                        GetText(kTextSetupFailed) + QStringLiteral(": ") + GetText(kTextNotApplicable));
    } else {
        // The head turns to the partly-applied text once any section was applied, followed by the
        // failures joined with "; ".
        const QString head = applied.isEmpty() ? GetText(kTextSetupFailed) : GetText(kTextPartlyApplied);
        report = Report(DeviceOutcome::Refused, head + QStringLiteral(": ") + failures.join(QStringLiteral("; ")));
    }
    QStringList text;
    if (!applied.isEmpty())
        text << QStringLiteral("applied: %1").arg(applied);
    if (!notApplicable.isEmpty())
        text << GetText(kTextNotApplicable) + QStringLiteral(": ") + notApplicable;
    // The text lists applied and not applicable sections only. Failures are already in the
    // message.
    report.text = text.join(QStringLiteral("; "));
    report.data.insert(QStringLiteral("sections"), sections);
    return report;
}

// Starts the upgrade, then polls SessionEvents in kUpgradePollMs steps for up to kUpgradeWaitMs,
// that is 10 minutes, feeding this device's progress bar. No result in time is reported as
// unreachable, a non-zero result as refused.
DeviceReport CliCommands::Upgrade(DeviceSession& session, int index, ProgressBar& progress)
{
    DeviceAccess& access = DeviceAccess::Instance();
    if (!access.Features(session.Id()).upgrade)
        return Report(DeviceOutcome::NotSupported, OutcomeWords(DeviceOutcome::NotSupported));
    if (access.StartUpgrade(session.Id(), m_request.file, UpgradeFileType(m_request.file),
                            &SessionEvents::DeliverUpgradeDone) != 0)
        return Report(DeviceOutcome::Refused, GetText(kTextUpgradeFailed));
    const QDeadlineTimer deadline(kUpgradeWaitMs);
    std::optional<int> result;
    while (!result && !deadline.hasExpired()) {
        result = SessionEvents::Instance().WaitUpgrade(session.Id(), kUpgradePollMs);
        const int percent = access.UpgradePercent(session.Id());
        // A negative percent means none is known yet, so the bar keeps its last value.
        if (percent >= 0)
            progress.Set(index, percent / 100.0);
    }
    if (!result)
        return Report(DeviceOutcome::Unreachable, GetText(kTextUpgradeFailed));
    if (*result != 0)
        return Report(DeviceOutcome::Refused, GetText(kTextUpgradeFailed));
    return Report(DeviceOutcome::Done, GetText(kTextUpgradeSucceeded));
}

int CliCommands::Discover()
{
    if (!LoadLanProbe() || DiscoveryEngine::Instance().Start() != 0) {
        Write(m_err, QStringLiteral("quellmark-cli: the discovery library does not start\n"));
        return kExitFailed;
    }
    // seconds comes from --seconds, which the parser limits to 1 to kMaxSeconds.
    const QDeadlineTimer deadline(m_request.seconds * 1000);
    // Keeps the event loop running in short slices until the listening time is over.
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kDiscoverySliceMs);
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    int count = 0;
    // The count comes first, then the copy. CopyDevices may return fewer, and a negative return is
    // taken as none, so the vector is cut to what was copied.
    engine.GetDeviceCount(&count);
    std::vector<DeviceRecord> records(static_cast<std::size_t>(count));
    records.resize(static_cast<std::size_t>(std::max(0, engine.CopyDevices(records.data(), count))));
    // Stopped only after the records are copied out.
    engine.Stop();

    // The header is written once, and only in CSV mode, even when --onvif then filters every
    // device away.
    if (m_request.csv)
        Write(m_out,
              CsvFormat::Line({QStringLiteral("device"), QStringLiteral("address"), QStringLiteral("mac"),
                               QStringLiteral("protocol"), QStringLiteral("model"), QStringLiteral("firmware")}) +
                  u'\n');
    for (const DeviceRecord& record : records) {
        const DeviceSearchInfo& info = record.info;
        const bool onvif = info.deviceType == DeviceEvents::kOnvifDeviceType;
        if (m_request.onvifOnly && !onvif)
            continue;
        // The first field is a ready DEVICE operand, so CSV lines can be piped back into another
        // command's '-'.
        const QStringList fields = {DeviceOperand(info),
                                    FieldText(info.ip, sizeof info.ip),
                                    FieldText(info.mac, sizeof info.mac),
                                    onvif ? QStringLiteral("onvif") : QStringLiteral("ours"),
                                    FieldText(info.factoryId, sizeof info.factoryId),
                                    FieldText(info.kernelVersion, sizeof info.kernelVersion)};
        if (m_request.csv) {
            Write(m_out, CsvFormat::Line(fields) + u'\n');
            continue;
        }
        // A found device is no result: its line is the listing itself.
        const char* keys[] = {"device", "address", "mac", "protocol", "model", "firmware"};
        QJsonObject object;
        QStringList text;
        // keys and fields run in parallel, six entries each.
        for (int i = 0; i < fields.size(); ++i) {
            object.insert(QLatin1String(keys[i]), fields[i]);
            // The device stands bare and the other fields as key=value, all joined with tabs.
            text << (i == 0 ? fields[i] : QStringLiteral("%1=%2").arg(QLatin1String(keys[i]), fields[i]));
        }
        Write(m_out, m_request.json ? QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                                    : text.join(u'\t'));
        Write(m_out, QStringLiteral("\n"));
    }
    // Flushed so the listing is out before the exit.
    std::fflush(m_out);
    return kExitDone;
}
