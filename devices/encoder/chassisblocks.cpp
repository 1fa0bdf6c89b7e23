/*
 * Holds the offset tables of the two chassis kinds and converts encoder channels between list text
 * and stored code. One list of channel names, built on first use, serves both directions and both
 * numberings, so a name and its code cannot drift apart. The numbering with "Not used" handles
 * code 0 apart and shifts the rest by one.
 */
#include "devices/encoder/chassisblocks.h"

#include "devices/encoder/chassistexts.h"

namespace chassis {

const Layout &LayoutOf(Kind kind)
{
    static const Layout sd{684, 292, 4, 8, 12, 16, 20, {28, 116}, 88, 0, 204, {40, 24, 28, 36, 37, 38}};
    static const Layout hd{816, 816, 8, 12, 16, 28, 20, {32, 136}, 104, 1, 240, {48, 28, 32, 44, 45, 46}};
    return kind == Kind::SD ? sd : hd;
}

QString ChannelName(int slot, bool channelB)
{
    namespace T = ChassisTexts;
    return T::SlotWord + QString::number(slot) + (channelB ? T::ChannelBSuffix : T::ChannelASuffix);
}

namespace {

// The names in the order of the codes without "Not used".
const QStringList &SourceNames()
{
    static const QStringList names = [] {
        QStringList all;
        for (int slot = 1; slot <= SlotCount; ++slot)
            all << ChannelName(slot, false) << ChannelName(slot, true);
        all << ChassisTexts::Mux;
        return all;
    }();
    return names;
}

int Shift(Numbering numbering) { return numbering == Numbering::WithNotUsed ? 1 : 0; }

}  // namespace

std::optional<QString> SourceCodeToName(int code, Numbering numbering)
{
    if (numbering == Numbering::WithNotUsed && code == 0)
        return ChassisTexts::NotUsed;
    // With "Not used", code 4 becomes index 3, the name of slot 2 channel B; without it, code 3
    // gives the same name.
    const int index = code - Shift(numbering);
    if (index < 0 || index >= SourceNames().size())
        return std::nullopt;
    return SourceNames()[index];
}

std::optional<int> SourceNameToCode(const QString &name, Numbering numbering)
{
    if (numbering == Numbering::WithNotUsed && name == ChassisTexts::NotUsed)
        return 0;
    const qsizetype index = SourceNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return int(index) + Shift(numbering);
}

FieldResult CheckField(const QString &text, const IntegerField &field)
{
    FieldResult result = CheckIntegerField(text, field);
    // The prefix is added to a format message only; a range message is passed on as it came.
    if (result.error == FieldError::Format)
        result.message = field.prefix + FormatMessage(field);
    return result;
}

}  // namespace chassis
