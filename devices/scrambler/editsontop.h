// What the device holds with the operator's edits on top: after a step that
// did not go through, the window takes each block as the device holds it and
// keeps every field the operator edited (the field differs from the block as
// stored, the baseline the edit was made against) for the next Apply.
#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

namespace scr {

// A field wider than one byte, at `offset` for `width` bytes; every other
// byte of a block is a field of its own.
struct WideField {
    int offset = 0;
    int width = 1;
};

// `device` with every field of `edited` that differs from `stored` on top.
// With `stride` above 0 the block is records of that size, each with the
// same fields. Blocks of different sizes (a list grown or cut) are one field.
[[nodiscard]] QByteArray EditsOnTop(const QByteArray &device, const QByteArray &stored, const QByteArray &edited,
                                    const QList<WideField> &wide = {}, int stride = 0);

// The same for lists of records compared whole (tables, sections).
template <typename T>
[[nodiscard]] std::vector<T> EditsOnTop(const std::vector<T> &device, const std::vector<T> &stored,
                                        const std::vector<T> &edited)
{
    if (device.size() != stored.size() || edited.size() != stored.size())
        return edited == stored ? device : edited;
    std::vector<T> out = device;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(edited[i] == stored[i]))
            out[i] = edited[i];
    return out;
}

// The wide fields of the blocks these windows edit.
const QList<WideField> &ScrParamFields();     // "Scr", 100 bytes
const QList<WideField> &ScrProgramFields();   // one 436-byte program record
const QList<WideField> &IPScrIPFields();      // "IPScrIPParam", 56 bytes
const QList<WideField> &IPScrHostIPFields();  // "IPScrHostIPParam", 24 bytes
const QList<WideField> &QamParamFields();     // "Qam", 320 bytes

}  // namespace scr
