// The record codec the scrambler families' blocks share: short blocks
// refused, the loaded bytes kept, fields written over them at the record's size.

#include "devices/scrambler/recordcodec.h"

#include <gtest/gtest.h>

namespace {

struct Probe {
    QByteArray raw;
    quint16 field = 0;  // bytes 1-2
};

void Read(const scr::RecordReader &r, Probe &p) { p.field = *r.u16(1); }
void Write(const scr::RecordWriter &w, const Probe &p) { w.setU16(1, p.field); }

}  // namespace

TEST(RecordCodec, DecodeRefusesShortBlocksAndKeepsTheRecordsBytes)
{
    struct Case {
        const char *hex;
        bool decoded;
        const char *raw;
        quint16 field;
    };
    const Case cases[] = {
        {"aabbcc", false, "", 0},
        {"aabbccdd", true, "aabbccdd", 0xCCBB},
        {"aabbccddee", true, "aabbccdd", 0xCCBB},  // cut to the record
    };
    for (const Case &c : cases) {
        const auto p = scr::DecodeRecord<Probe>(QByteArray::fromHex(c.hex), 4, Read);
        ASSERT_EQ(bool(p), c.decoded) << c.hex;
        if (!p)
            continue;
        EXPECT_EQ(p->raw, QByteArray::fromHex(c.raw)) << c.hex;
        EXPECT_EQ(p->field, c.field) << c.hex;
    }
}

TEST(RecordCodec, EncodeWritesOverTheLoadedBytesAtTheRecordsSize)
{
    struct Case {
        const char *raw;
        const char *out;
    };
    const Case cases[] = {
        {"aabbccdd", "aa3412dd"},
        {"aa", "aa341200"},          // padded with zero bytes
        {"aabbccddeeff", "aa3412dd"},  // cut
    };
    for (const Case &c : cases) {
        Probe p;
        p.raw = QByteArray::fromHex(c.raw);
        p.field = 0x1234;
        EXPECT_EQ(scr::EncodeRecord(p, 4, Write).toHex(), QByteArray(c.out)) << c.raw;
    }
}
