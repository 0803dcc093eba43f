#pragma once

#include <QString>

// Display names of the two codes a device reports: its device type and its
// product code. Type names come from the UI text tables (in the language
// shown); the model table is filled once by the search page before any list
// is built and never changes afterwards; a code entered twice keeps its first
// name.
class DeviceNameTables {
public:
    static constexpr int kOnvifType = 19;
    static constexpr int kTypeCount = 20; // codes 0 to 19

    static void FillModelNames();

    // The type's name, or the words for an unknown type.
    static QString TypeName(int code);
    // The name of the code's low 16 bits, or the words for an unknown model.
    static QString ModelName(int productCode);

    static int ModelCodeCount();
    static int HighestModelCode();
};

QString GetDeviceTypeName(int code);
QString GetModelName(int productCode);
