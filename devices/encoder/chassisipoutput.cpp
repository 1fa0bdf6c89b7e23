/*
 * Cuts one TS-over-IP output record out of a main block or writes it back, and checks the controls
 * of that output. A record goes from IPOutputOf to the page and, after CheckIPOutput, through
 * WithIPOutput into a copy of the block. Offsets come from the chassis layout, record conversion
 * and the port check from ipout.
 */
#include "devices/encoder/chassisipoutput.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencbytes.h"

namespace chassis {

namespace {

constexpr int FECMin = 4;
constexpr int FECMax = 16;

// Outputs count from 1: output 11 of the SD chassis starts at 204 + 40 * 10 = 604 and ends at 644,
// inside the 684 bytes.
int RecordAt(const Layout &l, int n) { return l.ipOutputsAt + l.ipRecord.size * (n - 1); }

bool Valid(const QByteArray &mainBlock, const Layout &l, int n)
{
    return mainBlock.size() == l.mainSize && n >= 1 && n <= IPOutputCount;
}

}  // namespace

std::optional<TIPOutputParam> IPOutputOf(const QByteArray &mainBlock, Kind kind, int n)
{
    const Layout &l = LayoutOf(kind);
    if (!Valid(mainBlock, l, n))
        return std::nullopt;
    return ipout::Decode(mainBlock.mid(RecordAt(l, n), l.ipRecord.size), l.ipRecord);
}

QByteArray WithIPOutput(QByteArray mainBlock, Kind kind, int n, const TIPOutputParam &p)
{
    const Layout &l = LayoutOf(kind);
    // A block of the wrong size or an output number out of range comes back unchanged, with no
    // error reported.
    if (Valid(mainBlock, l, n))
        mainBlock.replace(RecordAt(l, n), l.ipRecord.size, ipout::Encode(p, l.ipRecord));
    return mainBlock;
}

QStringList IPOutputSourceItems(int n, const SlotPresence &present)
{
    QStringList items{ChassisTexts::NotUsed};
    if (n == IPOutputCount)
        items << ChassisTexts::Mux;
    else if (const int slot = SlotOfOutput(n); slot > 0 && present[std::size_t(slot - 1)])
        items << ChannelName(slot, n % 2 == 0);
    return items;
}

QString IPOutputSourceText(quint8 source, int n, const SlotPresence &present)
{
    const std::optional<QString> name = SourceCodeToName(source, Numbering::WithNotUsed);
    // A valid code is not enough: output 3 with the code of slot 1 channel A shows "Not used",
    // because its list can offer only slot 2 channel A.
    if (name && IPOutputSourceItems(n, present).contains(*name))
        return *name;
    return ChassisTexts::NotUsed;
}

int FECShownIndex(quint8 value) { return value >= FECMin && value <= FECMax ? value - FECMin : -1; }

IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int n)
{
    IPOutputCheck r;
    const ipout::PortsCheck ports = ipout::CheckPorts(in, n, CheckField);
    if (!ports.ok) {
        r.message = ports.message;
        r.restore = ports.failed;
        return r;
    }
    TIPOutputParam &next = r.value;
    next = stored;
    if (const auto code = SourceNameToCode(in.sourceText, Numbering::WithNotUsed))
        next.Source = quint8(*code);
    // A list without a selection (a stored value it has no item for, such
    // as protocol 2, at which the device sends FEC) keeps the stored byte.
    hdbytes::StoreIndex(next.Protocol, in.protocol);
    // Position 0 stands for the value 4, so position 3 is stored as 7, the reverse of
    // FECShownIndex.
    hdbytes::StoreIndex(next.FECColumnOffset, in.fecOffset, FECMin);
    hdbytes::StoreIndex(next.FECColumnNA, in.fecNA, FECMin);
    hdbytes::StoreIndex(next.IGMP, in.igmp);
    ipout::StoreAddresses(next, in, ports);
    r.ok = true;
    return r;
}

}  // namespace chassis
