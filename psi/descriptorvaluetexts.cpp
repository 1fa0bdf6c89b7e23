/*
 * Turns coded descriptor field values into display text by indexing constant tables with the value
 * itself. Most lookups go through pick, which answers a miss with a fallback text, while
 * polarization and terrestrial fields answer a miss with an empty string so that a caller can tell
 * it apart. The frequency formatter is separate and works on decimal digits. Nothing is shared
 * between calls except the constant tables, so the order of calls does not matter.
 */
#include "psi/descriptorvaluetexts.h"

#include "psi/byteutils.h"
#include "psi/psitreetexts.h"

#include <vector>

namespace psi {

namespace T = treetext;
using text::L;

namespace {

// N is deduced from the table, so adding a row widens the accepted range by itself. A nullptr row
// is a hole inside the range and gets the same fallback as a value outside it.
template <std::size_t N>
QString pick(const char *const (&table)[N], int value, const char *fallback)
{
    if (value >= 0 && value < int(N) && table[value])
        return L(table[value]);
    return L(fallback);
}

} // namespace

QString TerrestrialMHzText(quint32 tensOfHz)
{
    // Working on digits avoids floating-point rounding. 47400000 has eight digits, so the point
    // goes in at index 3 and gives 474.00000. Padding to six digits keeps one digit before the
    // point: 5 becomes 000005 and then 0.00005.
    QString s = QString::number(tensOfHz).rightJustified(6, QLatin1Char('0'));
    s.insert(s.size() - 5, QLatin1Char('.'));
    return s;
}

QString ServiceTypeText(int value)
{
    static const char *const names[] = {nullptr,
                                        "Digital TV",
                                        "Digital Audio Broadcast",
                                        "TeleText",
                                        "NVOD Reference",
                                        "NVOD Time Shifted",
                                        "Mosaic",
                                        "PAL Coded Signal",
                                        "SECAM Coded Signal",
                                        nullptr,
                                        "FM Broadcast",
                                        "NTSC Coded Signal",
                                        "Data Broadcast",
                                        nullptr,
                                        "RCS Mapping",
                                        "RCS FLS",
                                        "MHP"};
    return pick(names, value, T::UnknownType);
}

QString PolarizationText(int value)
{
    static const char *const names[] = {"Polar Line Horizontal", "Polar Line Vertical", "Polar Circle Left",
                                        "Polar Circle Right"};
    return value >= 0 && value < 4 ? L(names[value]) : QString();
}

QString SatModulationText(int value)
{
    static const char *const names[] = {"UnDefined", "Qpsk"};
    return pick(names, value, T::UnknownType);
}

QString InnerFECText(int value)
{
    // Rows 6 to 14 are holes that keep the last text at index 15; removing one would shift it to
    // the wrong value.
    static const char *const names[] = {"UnDefined",        "Conv BitRate 1/2", "Conv BitRate 2/3", "Conv BitRate 3/4",
                                        "Conv BitRate 5/6", "Conv BitRate 7/8", nullptr,            nullptr,
                                        nullptr,            nullptr,            nullptr,            nullptr,
                                        nullptr,            nullptr,            nullptr,            "No Conv BitRate"};
    return pick(names, value, T::UnknownType);
}

QString OuterFECText(int value)
{
    static const char *const names[] = {"UnDefined", "No FEC Foreign code", "RS(204,188)"};
    return pick(names, value, T::UnknownTypeNoSpace);
}

QString CableModulationText(int value)
{
    static const char *const names[] = {"UnDefined", "16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"};
    return pick(names, value, T::UnknownType);
}

QString TerrestrialFieldText(int field, int value)
{
    // Row order is the field number minus one, and rows differ in length, so the value is checked
    // against its own row. Field 5 with value 2 reads row 4 and gives 64-QAM.
    static const std::vector<std::vector<const char *>> fields = {
        {"8MHz", "7MHz", "6MHz", "5MHz"},
        {"low priority", "high priority"},
        {"use", "no use"},
        {"use", "no use"},
        {"QPSK", "16-QAM", "64-QAM"},
        {"non-hierarchical,native interleaver", "1 ,native interleave", "2 ,native interleave",
         "4 ,native interleave", "non-hierarchical,in-depth interleaver", "1,in-depth interleaver",
         "2,in-depth interleaver", "4,in-depth interleaver"},
        {"1/2", "2/3", "3/4", "5/6", "7/8"},
        {"1/32", "1/16", "1/8", "1/4"},
        {"2K Mod", "8K Mod", "4K Mod"},
        {"no use", "use"},
    };
    // Checked before the subtraction below, because field 0 would otherwise wrap to a huge index.
    if (field < 1 || field > int(fields.size()))
        return {};
    const auto &names = fields[std::size_t(field - 1)];
    return value >= 0 && value < int(names.size()) ? L(names[std::size_t(value)]) : QString();
}

} // namespace psi
