#pragma once

#include "discovery/DiscoveryEngine.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstddef>

// The sixteen columns of the search page's device list: titles, widths,
// which columns sort as numbers, the texts of one device's row, and which
// devices the page's filters let through.
class DeviceListRows {
public:
    static constexpr int kColumnCount = 16;
    enum Column {
        kColRow = 0,
        kColMac = 1,
        kColIp = 2,
        kColMask = 3,
        kColGateway = 4,
        kColDns = 5,
        kColChannels = 6,
        kColRuntime = 7,
        kColFactoryId = 8,
        kColModel = 9,
        kColKernel = 10,
        kColOcx = 11,
        kColServicePort = 12,
        kColClientPort = 13,
        kColType = 14,
        kColHttpPort = 15,
    };
    // UI text numbers of the column titles and the columns' widths in pixels.
    static const std::array<unsigned, kColumnCount> kTitleTexts;
    static const std::array<int, kColumnCount> kWidths;

    // 1 for the columns that sort as numbers (0, 6, 7, 12, 13, 15).
    static QVector<int> NumericColumns();
    // The texts of a device's row; rowNumber is 1-based.
    static QStringList RowTexts(const DeviceRecord& record, int rowNumber);
    // ONVIF devices only with the ONVIF box ticked; typeFilter -1 lets every type through.
    static bool IsShown(const DeviceRecord& record, int typeFilter, bool includeOnvif);
    static bool IsConflict(const DeviceRecord& record)
    {
        return record.conflictState == 1 || record.conflictState == 2;
    }

    // A device text of a fixed-size field, which need not end in a zero.
    static QString FieldText(const char* field, std::size_t size);
    template <std::size_t N> static QString FieldText(const char (&field)[N]) { return FieldText(field, N); }
    // The OCX version as shown and exported: CR and LF trimmed from both
    // ends, every comma turned into a point.
    static QString OcxVersionText(const QString& raw);
    // The model column: the model name of the product code, empty for ONVIF devices.
    static QString ModelText(const DeviceSearchInfo& info);
    // The key of the device's credentials (CredentialStore::KeyOf).
    static QString CredentialKey(const DeviceRecord& record);
};
