/*
 * Turns numeric codes into the English texts shown to the user. Service types come from one fixed
 * array, which also feeds the selection list, and stream types come from a switch. The named field
 * values sit in a map of small tables, searched first by category and then by value. The data is
 * constant once built, so the functions can be called in any order and share no changing state.
 */
#include "psi/valuenames.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace psi {
namespace {

using NameTable = std::vector<std::pair<quint32, const char *>>;

// The pairs are searched from front to back, so the first of two equal values would win. A null
// "other" means that unknown values of the category have no name.
struct CategoryTable {
    NameTable names;
    const char *other = nullptr; // name of every value not in the table
};

const std::map<QString, CategoryTable> &FieldValueTables()
{
    // Built on the first call and then kept, so it does not depend on the start-up order of other
    // statics. Identity, DevGraphics, ObjectType and DevType give no second member, which leaves
    // their "other" null.
    static const std::map<QString, CategoryTable> tables = {
        {QStringLiteral("Identity"),
         {{{1, "Super Administrator"}, {2, "Administrator"}, {3, "Normal User"}, {4, "Guest"}}}},
        {QStringLiteral("Linkage"),
         {{{0, "Reserved"}, {1, "Info Service"}, {2, "EPG"}, {3, "CA Replace"}, {4, "Include TS"},
           {5, "Service Replace"}, {6, "Data Broadcast"}, {7, "RCS Mapping"}, {8, "Mobile Wander"}},
          "user Defined"}},
        {QStringLiteral("HandOver"),
         {{{1, "Handover To Foreign Same Service"}, {2, "Handover To Local Change"},
           {3, "Handover To Related"}},
          "Unknown Type"}},
        {QStringLiteral("FrameRateCode"),
         {{{0, "Forbidden"}, {1, "23.976"}, {2, "24"}, {3, "25"}, {4, "29.97"}, {5, "30"},
           {6, "50"}, {7, "59.94"}, {8, "60"}},
          "Unknown Type"}},
        {QStringLiteral("AudioType"),
         {{{0, "Reserved"}, {1, "Clear"}, {2, "Weaken"}, {3, "Viusal Impaired"}}, "Unknown Type"}},
        {QStringLiteral("DataServiceID"),
         {{{0, "Reserved"}, {1, "CCST"}, {2, "Inverted TeleText"}, {3, "Reserved"}, {4, "VPS"},
           {5, "WSS"}, {6, "HiddenSub"}, {7, "Homochromy Sample"}},
          "Reserved"}},
        {QStringLiteral("TeleTextType"),
         {{{0, "Reserved"}, {1, "Initial Teletext"}, {2, "TeleText Sub"}, {3, "Additional InfoPage"},
           {4, "Service Schedule"}, {5, "TeleText Sub For Impaired"}},
          "Reserved"}},
        {QStringLiteral("DevGraphics"),
         {{{0, "Antenna"}, {1, "Splitter"}, {2, "Qam"}, {3, "Decoder"}, {4, "Mux"}, {5, "DS3Ada"},
           {6, "QPSKMod"}, {7, "Scr"}, {8, "STM1Ada"}, {9, "E1Ada"}, {10, "Enc"},
           {11, "TSMonitor"}, {12, "Mixer"}}}},
        {QStringLiteral("ObjectType"), {{{0, "Port"}, {1, "Pin"}, {2, "Text"}, {3, "Cabinet"}}}},
        {QStringLiteral("DevType"),
         {{{0, "Enc"}, {1, "Decoder"}, {2, "Mux"}, {3, "STM1Ada"}, {4, "E1Ada"}, {5, "DS3Ada"},
           {6, "QPSKMod"}, {7, "Qam"}, {8, "Scr"}, {9, "16*4Mux"}, {10, "20*2EncMux"}}}},
        {QStringLiteral("StreamType"),
         {{{0, "Reserved"}, {1, "11172 Video"}, {2, "13818-2 Video"}, {3, "11172 Audio"},
           {4, "13818-3 Audio"}, {5, "13818-1 PrivatePart"}, {6, "13818-1 PECGroup"},
           {7, "13522 MHEG"}, {8, "13818-1 DSM CC"}, {9, "13818-1/11172-1"}},
          "Generic"}},
    };
    return tables;
}

} // namespace

std::span<const ServiceTypeName> ServiceTypeNames()
{
    // Codes 9 and 13 are absent, so a list position is not simply the code minus one: item 8
    // counted from zero is code 10. Static storage keeps the returned span valid after the call.
    static constexpr ServiceTypeName names[] = {
        {1, "Digital TV"},         {2, "Digital Broadcast"}, {3, "Teletext"},
        {4, "NVOD Refrerence"},    {5, "NVOD Time-Shifted"}, {6, "Mosaic"},
        {7, "PAL coded signal"},   {8, "SECAM coded signal"}, {10, "FM Broadcast"},
        {11, "NTSC coded signal"}, {12, "Data broadcast"},    {14, "RCS Mapping"},
        {15, "RCS FLS"},           {16, "MHP Service"},
    };
    return names;
}

QStringList ServiceTypeItems()
{
    QStringList items;
    // Keeps the array's order, so a list index can be turned back into a code through
    // ServiceTypeNames.
    for (const ServiceTypeName &t : ServiceTypeNames())
        items << QString::fromLatin1(t.name);
    return items;
}

QString GetServiceTypeName(int code)
{
    const auto names = ServiceTypeNames();
    const auto it =
        std::find_if(names.begin(), names.end(), [code](const ServiceTypeName &t) { return t.code == code; });
    return QString::fromLatin1(it != names.end() ? it->name : "Unknown type");
}

// These names differ from the "StreamType" category: code 2 gives "VID PID" here but "13818-2
// Video" there. Codes above 255 are accepted too, and 0, negative and unlisted codes end in the
// default.
QString GetStreamTypeName(int code)
{
    switch (code) {
    case 1:
    case 2:
        return QStringLiteral("VID PID");
    case 3:
    case 4:
        return QStringLiteral("AUD PID");
    case 5:
    case 6:
        return QStringLiteral("PVT PID");
    case 27:
        return QStringLiteral("H.264 Video");
    case 126:
    case 512:
        return QStringLiteral("EMM PID");
    case 127:
    case 256:
        return QStringLiteral("ECM PID");
    case 128:
        return QStringLiteral("Digicypher-2 Video");
    case 129:
        return QStringLiteral("Dolby-AC3 Audio");
    default:
        return QStringLiteral("UserPrivatePID");
    }
}

void GetFieldValueName(const QString &category, quint32 value, QString &text)
{
    // An unknown category returns early with the text untouched, so the caller has to preset a
    // text for that case.
    const auto &tables = FieldValueTables();
    const auto table = tables.find(category);
    if (table == tables.end())
        return;
    for (const auto &[v, name] : table->second.names) {
        if (v == value) {
            text = QString::fromLatin1(name);
            return;
        }
    }
    // Linkage 9 becomes "user Defined" this way, while Identity 9 keeps the caller's text.
    if (table->second.other)
        text = QString::fromLatin1(table->second.other);
}

} // namespace psi
