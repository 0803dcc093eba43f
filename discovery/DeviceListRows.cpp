/*
 * Produces the texts, widths and sort kinds of the sixteen device list columns, along with the
 * filter and credential key of one device record.
 */
#include "discovery/DeviceListRows.h"

#include "devices/CredentialStore.h"
#include "discovery/DeviceNameTables.h"

#include <cstring>

// Both tables are indexed by the Column enum, in column order.
const std::array<unsigned, DeviceListRows::kColumnCount> DeviceListRows::kTitleTexts = {
    3000, 3001, 3002, 3003, 3004, 3005, 3006, 3030, 3024, 3011, 3025, 3026, 3007, 3008, 3009, 3010};
const std::array<int, DeviceListRows::kColumnCount> DeviceListRows::kWidths = {50,  110, 90,  90, 90, 90, 50, 60,
                                                                               160, 180, 180, 60, 60, 60, 80, 60};

QVector<int> DeviceListRows::NumericColumns()
{
    // Every column starts as 0 (text), and only the listed columns are set to 1.
    QVector<int> numeric(kColumnCount, 0);
    for (int column : {kColRow, kColChannels, kColRuntime, kColServicePort, kColClientPort, kColHttpPort})
        numeric[column] = 1;
    return numeric;
}

QString DeviceListRows::FieldText(const char* field, std::size_t size)
{
    // strnlen stops at the first zero byte or at size, so a field that fills its array is read to
    // its end. The bytes are decoded as UTF-8.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

QString DeviceListRows::OcxVersionText(const QString& raw)
{
    qsizetype begin = 0;
    qsizetype end = raw.size();
    auto isLineEnd = [](QChar c) { return c == u'\r' || c == u'\n'; };
    while (begin < end && isLineEnd(raw[begin]))
        ++begin;
    while (end > begin && isLineEnd(raw[end - 1]))
        --end;
    QString text = raw.mid(begin, end - begin);
    text.replace(u',', u'.');
    return text;
}

// ONVIF devices answer with no product code of the maker's tables: their
// model stays empty rather than showing the unknown-code text.
QString DeviceListRows::ModelText(const DeviceSearchInfo& info)
{
    return info.deviceType == DeviceNameTables::kOnvifType ? QString() : GetModelName(info.productCode);
}

QStringList DeviceListRows::RowTexts(const DeviceRecord& record, int rowNumber)
{
    const DeviceSearchInfo& info = record.info;
    QStringList texts;
    texts.reserve(kColumnCount);
    // The order of these texts must match the Column enum, because the list places each text at
    // its index.
    texts << QString::number(rowNumber) << FieldText(info.mac) << FieldText(info.ip) << FieldText(info.mask)
          << FieldText(info.gateway) << FieldText(info.dns) << QString::number(info.channelCount)
          << QString::number(info.runtime) << FieldText(info.factoryId) << ModelText(info)
          << FieldText(info.kernelVersion) << OcxVersionText(FieldText(info.ocxVersion))
          << QString::number(info.servicePort) << QString::number(info.clientPort) << GetDeviceTypeName(info.deviceType)
          << QString::number(info.httpPort);
    return texts;
}

bool DeviceListRows::IsShown(const DeviceRecord& record, int typeFilter, bool includeOnvif)
{
    const int type = record.info.deviceType;
    // The ONVIF check comes before the type filter, so even a filter set to the ONVIF type shows
    // nothing while the ONVIF box is unticked.
    if (type == DeviceNameTables::kOnvifType && !includeOnvif)
        return false;
    return typeFilter == -1 || typeFilter == type;
}

QString DeviceListRows::CredentialKey(const DeviceRecord& record)
{
    // A device added by hand has its address in the work area only.
    const QString ip = FieldText(record.work.ip);
    // The key pairs the found MAC with the work IP, falling back to the found IP when the work IP
    // is empty.
    return CredentialStore::KeyOf(FieldText(record.info.mac), ip.isEmpty() ? FieldText(record.info.ip) : ip);
}
