#include "cli/DeviceAddress.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr int kPortMax = 65535;
constexpr const char* kOnvifScheme = "onvif://";
constexpr const char* kCsvHeaderField = "device";

// Accepts 1 to 253 characters that start with a letter or digit and go on with letters, digits,
// dots or hyphens: "cam-1.local" passes, while "-cam" and anything with a colon fail.
bool IsHost(const QString& host)
{
    // IPv4 addresses and host names; nothing a device library could read as
    // more than a host.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.\\-]{0,252})$"));
    return name.match(host).hasMatch();
}

std::optional<int> ReadPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // Port 0, negative values, values over 65535 and text that is no number, the empty string
    // included, are all refused.
    if (!ok || port < 1 || port > kPortMax)
        return std::nullopt;
    return port;
}

std::optional<DeviceAddress> ParseOnvif(const QString& text, QString& error)
{
    const QUrl url(text, QUrl::StrictMode);
    // Checked before validity, so even a malformed address that holds a password gets the message
    // that hides it.
    if (!url.password().isEmpty()) {
        // The message never repeats the password.
        error = QStringLiteral("'%1' holds a password; give it by --password-file or QUELLMARK_PASSWORD")
                    .arg(url.toString(QUrl::RemovePassword));
        return std::nullopt;
    }
    if (!url.isValid() || url.host().isEmpty() || !IsHost(url.host())) {
        error = QStringLiteral("'%1' is not onvif://[USER@]HOST[:PORT][/PATH]").arg(text);
        return std::nullopt;
    }
    if (url.hasQuery() || url.hasFragment()) {
        error = QStringLiteral("'%1' has a query or fragment").arg(text);
        return std::nullopt;
    }
    DeviceAddress address;
    address.text = text;
    address.target.protocol = ProtocolKind::Onvif;
    address.target.address = url.host();
    // When the URL names no port, port() returns the default 80.
    address.target.port = url.port(DeviceAddress::kOnvifDefaultPort);
    const QString path = url.path();
    // A bare "/" path counts as no service path.
    address.target.servicePath = path == QLatin1String("/") ? QString() : path;
    address.target.userName = url.userName();
    address.userGiven = !url.userName().isEmpty();
    return address;
}

std::optional<DeviceAddress> ParseOurs(const QString& text, QString& error)
{
    QString host = text;
    int port = DeviceAddress::kOurDefaultPort;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0 && text.indexOf(u':') == colon) {
        const std::optional<int> given = ReadPort(text.mid(colon + 1));
        if (!given) {
            error = QStringLiteral("'%1' has no port from 1 to %2").arg(text).arg(kPortMax);
            return std::nullopt;
        }
        port = *given;
        host = text.left(colon);
    }
    if (host.isEmpty() || !IsHost(host)) {
        error = QStringLiteral("'%1' is not HOST[:PORT] nor onvif://HOST").arg(text);
        return std::nullopt;
    }
    DeviceAddress address;
    address.text = text;
    address.target.address = host;
    address.target.port = port;
    return address;
}

} // namespace

std::optional<DeviceAddress> DeviceAddress::Parse(const QString& text, QString& error)
{
    if (text.startsWith(QLatin1String(kOnvifScheme), Qt::CaseInsensitive))
        return ParseOnvif(text, error);
    if (text.contains(QLatin1String("://"))) {
        error = QStringLiteral("'%1': only onvif:// addresses name a scheme").arg(text);
        return std::nullopt;
    }
    return ParseOurs(text, error);
}

QStringList ReadDeviceLines(QIODevice& input)
{
    QStringList devices;
    while (!input.atEnd()) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString first = line.section(u',', 0, 0).trimmed();
        // A CSV header line gives "device" as its first field and is dropped here.
        if (first.isEmpty() || first == QLatin1String(kCsvHeaderField))
            continue;
        devices << first;
    }
    return devices;
}
