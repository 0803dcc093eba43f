/*
 * Turns the two codes a discovered device reports into display text. Type names come straight from
 * the UI text tables by offset. Model names come from one process-wide hash that FillModelNames
 * fills from the brand rows and the maker rows, merged so that the first name given for a code is
 * the one kept. The fill and every read of the hash take the same mutex, owned by the table
 * singleton. Until FillModelNames has run, a model lookup gives the unknown-model words,
 * ModelCodeCount gives 0 and HighestModelCode gives -1.
 */
#include "discovery/DeviceNameTables.h"

#include "common/LanguageManager.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {

// One code-to-name pair; the name is a static Latin-1 literal and becomes a QString only when it
// is entered.
struct NameRow {
    int code;
    const char* name;
};

// Our own words for the device classes the discovery library reports, in
// the UI language: the text of code n is kTxtFirstTypeName + n.
constexpr unsigned kTxtFirstTypeName = 48100;
constexpr unsigned kTxtUnknownModel = 48015;
constexpr unsigned kTxtUnknownType = 48016;

// Models sold under the program's own brand. The first kBrandRowsFirst are
// entered before the maker's list, the others among its rows (after the row
// indices of kLateBrandAfter). None of these codes occurs in the maker's list.
constexpr NameRow kBrandRows[] = {
    {0x5c0, "Brevix BZ-C200"},  {0x5c1, "Brevix BZ-C400"},  {0x5c2, "Brevix BZ-D800"},  {0x5c3, "Brevix BZ-D1600"},
    {0x5c4, "Brevix BZ-N800"},  {0x5c5, "Brevix BZ-N1600"}, {0x5c6, "Brevix BZ-N3200"}, {0x5c7, "Brevix BZ-P200"},
    {0x5c8, "Brevix BZ-S100"},  {0x5c9, "Brevix BZ-S400"},  {0x5ca, "Brevix BZ-C800"},  {0x5cb, "Brevix BZ-N6400"},
    {0x5cc, "Brevix BZ-D3200"}, {0x5cd, "Brevix BZ-P400"},
};
constexpr int kBrandRowsFirst = 9;
constexpr int kLateBrandAfter[] = {15, 47, 79, 106, 120};
// Keeps the split of the brand rows consistent: the 9 early rows plus one late row per entry of
// kLateBrandAfter must add up to all 14 rows.
static_assert(std::size(kBrandRows) == kBrandRowsFirst + std::size(kLateBrandAfter));

// The maker's models. Four codes first carry a combined name of two models
// sharing the code; their plain rows and the later revision rows ("-R") come
// after and never show, because the first entry of a code counts.
constexpr NameRow kMakerRows[] = {
    {0x010, "QV-VS101A"},
    {0x011, "QV-VS102A"},
    {0x012, "QV-VS104A"},
    {0x013, "QV-VS108A"},
    {0x014, "QV-VS101B"},
    {0x015, "QV-VS102B"},
    {0x016, "QV-VS104B"},
    {0x017, "QV-VS108B"},
    {0x018, "QV-VS101C"},
    {0x019, "QV-VS102C"},
    {0x01a, "QV-VS104C"},
    {0x01b, "QV-VS108C"},
    {0x01c, "QV-VS101D"},
    {0x01d, "QV-VS102D"},
    {0x01e, "QV-VS104D"},
    {0x01f, "QV-VS108D"},
    {0x100, "QV-DR0401"},
    {0x101, "QV-DR0801"},
    {0x102, "QV-DR1601"},
    {0x103, "QV-DR3201"},
    {0x104, "QV-DR0402"},
    {0x105, "QV-DR0802"},
    {0x106, "QV-DR1602"},
    {0x107, "QV-DR3202"},
    {0x108, "QV-DR0403"},
    {0x109, "QV-DR0803"},
    {0x10a, "QV-DR1603"},
    {0x10b, "QV-DR3203"},
    {0x10c, "QV-DR0404"},
    {0x10d, "QV-DR0804"},
    {0x10e, "QV-DR1604"},
    {0x10f, "QV-DR3204"},
    {0x110, "QV-DR0405"},
    {0x111, "QV-DR0805"},
    {0x112, "QV-DR1605"},
    {0x113, "QV-DR3205"},
    {0x114, "QV-DR0406"},
    {0x115, "QV-DR0806"},
    {0x116, "QV-DR1606"},
    {0x117, "QV-DR3206"},
    {0x118, "QV-DR0407"},
    {0x119, "QV-DR0807"},
    {0x11a, "QV-DR1607"},
    {0x11b, "QV-DR3207"},
    {0x11c, "QV-DR0408"},
    {0x11d, "QV-DR0808"},
    {0x11e, "QV-DR1608"},
    {0x11f, "QV-DR3208"},
    {0x200, "QV-NR0801"},
    {0x201, "QV-NR1601"},
    {0x202, "QV-NR3201"},
    {0x203, "QV-NR6401"},
    {0x204, "QV-NR0802/QV-NR0802P"},
    {0x205, "QV-NR1602/QV-NR1602P"},
    {0x206, "QV-NR3202/QV-NR3202P"},
    {0x207, "QV-NR6402/QV-NR6402P"},
    {0x208, "QV-NR0803"},
    {0x209, "QV-NR1603"},
    {0x20a, "QV-NR3203"},
    {0x20b, "QV-NR6403"},
    {0x20c, "QV-NR0804"},
    {0x20d, "QV-NR1604"},
    {0x20e, "QV-NR3204"},
    {0x20f, "QV-NR6404"},
    {0x210, "QV-NR0805"},
    {0x211, "QV-NR1605"},
    {0x212, "QV-NR3205"},
    {0x213, "QV-NR6405"},
    {0x214, "QV-NR0806"},
    {0x215, "QV-NR1606"},
    {0x216, "QV-NR3206"},
    {0x217, "QV-NR6406"},
    {0x218, "QV-NR0807"},
    {0x219, "QV-NR1607"},
    {0x21a, "QV-NR3207"},
    {0x21b, "QV-NR6407"},
    {0x21c, "QV-NR0808"},
    {0x21d, "QV-NR1608"},
    {0x21e, "QV-NR3208"},
    {0x21f, "QV-NR6408"},
    {0x400, "QV-HC01B"},
    {0x401, "QV-HC02B"},
    {0x402, "QV-HC03B"},
    {0x403, "QV-HC04B"},
    {0x404, "QV-HC05B"},
    {0x405, "QV-HC08B"},
    {0x406, "QV-HC12B"},
    {0x407, "QV-HC01D"},
    {0x408, "QV-HC02D"},
    {0x409, "QV-HC03D"},
    {0x40a, "QV-HC04D"},
    {0x40b, "QV-HC05D"},
    {0x40c, "QV-HC08D"},
    {0x40d, "QV-HC12D"},
    {0x40e, "QV-HC01T"},
    {0x40f, "QV-HC02T"},
    {0x410, "QV-HC03T"},
    {0x411, "QV-HC04T"},
    {0x412, "QV-HC05T"},
    {0x413, "QV-HC08T"},
    {0x414, "QV-HC12T"},
    {0x415, "QV-HC01P"},
    {0x416, "QV-HC02P"},
    {0x417, "QV-HC03P"},
    {0x418, "QV-HC04P"},
    {0x419, "QV-HC05P"},
    {0x41a, "QV-HC08P"},
    {0x204, "QV-NR0802"},
    {0x205, "QV-NR1602"},
    {0x206, "QV-NR3202"},
    {0x207, "QV-NR6402"},
    {0x010, "QV-VS101A-R"},
    {0x012, "QV-VS104A-R"},
    {0x014, "QV-VS101B-R"},
    {0x016, "QV-VS104B-R"},
    {0x018, "QV-VS101C-R"},
    {0x01a, "QV-VS104C-R"},
    {0x01c, "QV-VS101D-R"},
    {0x01e, "QV-VS104D-R"},
    {0x100, "QV-DR0401-R"},
    {0x104, "QV-DR0402-R"},
    {0x108, "QV-DR0403-R"},
    {0x10c, "QV-DR0404-R"},
    {0x110, "QV-DR0405-R"},
    {0x114, "QV-DR0406-R"},
    {0x118, "QV-DR0407-R"},
    {0x11c, "QV-DR0408-R"},
    {0x400, "QV-HC01B-R"},
    {0x402, "QV-HC03B-R"},
    {0x404, "QV-HC05B-R"},
    {0x406, "QV-HC12B-R"},
    {0x408, "QV-HC02D-R"},
    {0x40a, "QV-HC04D-R"},
    {0x40c, "QV-HC08D-R"},
    {0x40e, "QV-HC01T-R"},
    {0x410, "QV-HC03T-R"},
    {0x412, "QV-HC05T-R"},
    {0x414, "QV-HC12T-R"},
    {0x416, "QV-HC02P-R"},
};
// Pins the maker list's length; the late-brand indices refer to its rows, so adding or removing a
// row before index 120 moves where the late brand rows are entered.
static_assert(std::size(kMakerRows) == 139);

// The shared model table and the lock that guards it; no lookup or fill touches models without
// this mutex.
struct Tables {
    std::mutex mutex;
    QHash<int, QString> models;
};

Tables& TheTables()
{
    // A function-local static, so it is constructed once on first use, thread-safely, whichever
    // function reaches it first.
    static Tables tables;
    return tables;
}

void EnterOnce(QHash<int, QString>& table, const NameRow& row)
{
    // First entry wins: a later row whose code is already present is dropped, which is what hides
    // the plain and "-R" rows behind the combined names. A second fill therefore adds nothing.
    if (!table.contains(row.code))
        table.insert(row.code, QString::fromLatin1(row.name));
}

// The name entered for the code, or the plain word for an unknown one: a
// code in hex means nothing to an installer.
QString Lookup(const QHash<int, QString>& table, int code, unsigned unknownText)
{
    {
        // Locks the singleton's mutex, not one tied to the table passed in; the only caller passes
        // the singleton's models.
        Tables& tables = TheTables();
        std::lock_guard lock(tables.mutex);
        const auto it = table.constFind(code);
        if (it != table.constEnd())
            return *it;
    }
    // Reached after the lock is released, so the UI text lookup never runs under the table mutex.
    return GetText(unknownText);
}

} // namespace

// After one call the table holds 121 codes: the 107 distinct maker codes and the 14 brand codes.
// The 32 repeated maker rows are dropped.
void DeviceNameTables::FillModelNames()
{
    Tables& tables = TheTables();
    std::lock_guard lock(tables.mutex);
    for (int i = 0; i < kBrandRowsFirst; ++i)
        EnterOnce(tables.models, kBrandRows[i]);
    // late counts the brand rows placed after the first nine; it indexes kLateBrandAfter and,
    // offset by kBrandRowsFirst, kBrandRows.
    int late = 0;
    for (int i = 0; i < static_cast<int>(std::size(kMakerRows)); ++i) {
        EnterOnce(tables.models, kMakerRows[i]);
        // The brand row is entered right after maker row i: at i = 15 that is kBrandRows[9], at i
        // = 47 kBrandRows[10], and so on up to i = 120 and kBrandRows[13]. The bound check stops
        // reads past the fifth entry once all late rows are placed.
        if (late < static_cast<int>(std::size(kLateBrandAfter)) && kLateBrandAfter[late] == i)
            EnterOnce(tables.models, kBrandRows[kBrandRowsFirst + late++]);
    }
}

QString DeviceNameTables::TypeName(int code)
{
    // Negative codes and codes from kTypeCount upward share one unknown-type text instead of
    // reading past the type texts.
    if (code < 0 || code >= kTypeCount)
        return GetText(kTxtUnknownType);
    // Code 3, for example, reads text 48103.
    return GetText(kTxtFirstTypeName + static_cast<unsigned>(code));
}

QString DeviceNameTables::ModelName(int productCode)
{
    // Only the low 16 bits select the model: 0x10204 and 0x204 both give the combined name entered
    // for 0x204.
    return Lookup(TheTables().models, productCode & 0xFFFF, kTxtUnknownModel);
}

int DeviceNameTables::ModelCodeCount()
{
    Tables& tables = TheTables();
    std::lock_guard lock(tables.mutex);
    return static_cast<int>(tables.models.size());
}

int DeviceNameTables::HighestModelCode()
{
    Tables& tables = TheTables();
    std::lock_guard lock(tables.mutex);
    const auto keys = tables.models.keys();
    // keys() copies every code while the lock is held; an empty table, before the fill, gives -1.
    return keys.isEmpty() ? -1 : *std::max_element(keys.begin(), keys.end());
}

// Free-function entry points for callers that do not use the class; both only forward.
QString GetDeviceTypeName(int code)
{
    return DeviceNameTables::TypeName(code);
}

QString GetModelName(int productCode)
{
    return DeviceNameTables::ModelName(productCode);
}
