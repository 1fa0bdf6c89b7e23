/*
 * Merges three states of a block by laying every field where the edited copy differs from the
 * stored one over the device's bytes. The field lists name the bytes that must move together,
 * because half of an edited word beside half of the device's would form a value nobody entered.
 * Each list is built on first use and then shared.
 */
#include "devices/scrambler/editsontop.h"

#include <algorithm>

namespace scr {

QByteArray EditsOnTop(const QByteArray &device, const QByteArray &stored, const QByteArray &edited,
                      const QList<WideField> &wide, int stride)
{
    if (device.size() != stored.size() || edited.size() != stored.size())
        return edited == stored ? device : edited;
    const int size = int(stored.size());
    // Maps each offset of one record to its field width, 1 unless listed.
    std::vector<int> widthAt(std::size_t(stride > 0 ? stride : size), 1);
    for (const WideField &f : wide)
        if (f.offset >= 0 && f.offset < int(widthAt.size()))
            widthAt[std::size_t(f.offset)] = std::max(1, f.width);
    QByteArray out = device;
    for (int at = 0; at < size;) {
        // With a stride of 436, byte 440 is looked up as offset 4.
        const int inRecord = stride > 0 ? at % stride : at;
        const int width = std::min(widthAt[std::size_t(inRecord)], size - at);
        if (edited.mid(at, width) != stored.mid(at, width))
            out.replace(at, width, edited.mid(at, width));
        at += width;
    }
    return out;
}

namespace {

// Repeated(14, 2, 20, 2) yields offsets 14, 16 and so on up to 52.
QList<WideField> Repeated(int offset, int width, int count, int step)
{
    QList<WideField> out;
    for (int i = 0; i < count; ++i)
        out.append({offset + i * step, width});
    return out;
}

}  // namespace

const QList<WideField> &ScrParamFields()
{
    static const QList<WideField> fields = [] {
        QList<WideField> f{{0, 2}, {2, 2}, {4, 4}};
        for (int c = 0; c < 4; ++c) {
            // Four groups of 20 bytes start at 20, 40, 60 and 80 and end at byte 100.
            const int at = 20 + 20 * c;
            f += {{at, 4}, {at + 4, 2}, {at + 6, 2}, {at + 8, 2}, {at + 10, 2}, {at + 12, 2}, {at + 14, 2},
                  {at + 16, 2}, {at + 18, 2}};
        }
        return f;
    }();
    return fields;
}

const QList<WideField> &ScrProgramFields()
{
    static const QList<WideField> fields = [] {
        QList<WideField> f{{4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
        f += Repeated(14, 2, 20, 2);    // stream PIDs
        f += Repeated(146, 2, 4, 2);    // program ECM PIDs
        f += Repeated(256, 2, 80, 2);   // stream ECM PIDs
        return f;
    }();
    return fields;
}

const QList<WideField> &IPScrIPFields()
{
    // Bytes 18, 36 and 37 are one-byte fields and need no entry.
    static const QList<WideField> fields{{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 2}, {38, 2}, {40, 4}, {44, 2}};
    return fields;
}

const QList<WideField> &IPScrHostIPFields()
{
    static const QList<WideField> fields{{0, 4}, {4, 4}, {8, 4}};
    return fields;
}

const QList<WideField> &QamParamFields()
{
    static const QList<WideField> fields = [] {
        QList<WideField> f = Repeated(0, 2, 8, 2);  // bytes 0-15
        f += Repeated(16, 4, 4, 4);                  // IF and RF words
        f += Repeated(32, 2, 5, 2);                  // symbol rate .. interleaver
        return f;
    }();
    return fields;
}

}  // namespace scr
