#pragma once

// The reserved and flag bits of a section record: the bits that are not
// lengths, counts or loop contents, which every edit and rebuild keeps as
// stored; and stored records given random such bits (both 0 and 1 where
// the stored form allows: section_syntax_indicator stays 1).

#include "psi/psirecords.h"

#include <QByteArray>

#include <random>

namespace psitest {

inline QByteArray keptBits(const psi::TPMTSection &s)
{
    const auto &h = s.header.bytes;
    QByteArray k;
    k += char(h[1] & 0xF0);
    k += char(h[5] & 0xC0);
    k += char(h[8] & 0xE0);
    k += char(h[10] & 0xF0);
    for (const psi::TPMTStream &st : s.streams) {
        k += char(st.elementaryPid.b[0] & 0xE0);
        k += char(st.esInfoLength.b[0] & 0xF0);
    }
    return k;
}

template <class Section, class FirstLength>
QByteArray networkLikeKeptBits(const Section &s, const FirstLength &firstLength)
{
    QByteArray k;
    k += char(s.header.bytes[1] & 0xF0);
    k += char(s.header.bytes[5] & 0xC0);
    k += char(firstLength.b[0] & 0xF0);
    k += char(s.transportStreamLoopLength.b[0] & 0xF0);
    for (const psi::TNITTransportStream &t : s.transportStreams)
        k += char(t.transportDescriptorsLength.b[0] & 0xF0);
    return k;
}
inline QByteArray keptBits(const psi::TNITSection &s) { return networkLikeKeptBits(s, s.networkDescriptorsLength); }
inline QByteArray keptBits(const psi::TBATSection &s) { return networkLikeKeptBits(s, s.bouquetDescriptorsLength); }

inline QByteArray keptBits(const psi::TSDTSection &s)
{
    QByteArray k;
    k += char(s.header.bytes[1] & 0xF0);
    k += char(s.header.bytes[5] & 0xC0);
    k += char(s.reserved);
    for (const psi::TSDTService &sv : s.services) {
        k += char(sv.eitFlags);
        k += char(sv.statusAndLength.b[0] & 0xF0);
    }
    return k;
}

inline QByteArray keptBits(const psi::TCATSection &s)
{
    QByteArray k;
    k += char(s.header.bytes[1] & 0xF0);
    k += char(s.header.bytes[3]);
    k += char(s.header.bytes[4]);
    k += char(s.header.bytes[5] & 0xC0);
    return k;
}

// Random bits under `mask` of `byte`, the others kept.
inline void randomBits(uint8_t &byte, uint8_t mask, std::mt19937 &rng)
{
    const auto r = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
    byte = uint8_t((byte & ~mask) | (r & mask));
}

// section_length's reserved_future_use and reserved bits, and the version
// byte's two reserved bits.
template <std::size_t N>
void randomHeaderBits(psi::SectionHeader<N> &h, std::mt19937 &rng)
{
    randomBits(h.bytes[1], 0x70, rng);
    randomBits(h.bytes[5], 0xC0, rng);
}

inline void randomBits(psi::TPMTSection &s, std::mt19937 &rng)
{
    randomHeaderBits(s.header, rng);
    randomBits(s.header.bytes[8], 0xE0, rng);
    randomBits(s.header.bytes[10], 0xF0, rng);
    for (psi::TPMTStream &st : s.streams) {
        randomBits(st.elementaryPid.b[0], 0xE0, rng);
        randomBits(st.esInfoLength.b[0], 0xF0, rng);
    }
}

template <class Section, class FirstLength>
void networkLikeRandomBits(Section &s, FirstLength &firstLength, std::mt19937 &rng)
{
    randomHeaderBits(s.header, rng);
    randomBits(firstLength.b[0], 0xF0, rng);
    randomBits(s.transportStreamLoopLength.b[0], 0xF0, rng);
    for (psi::TNITTransportStream &t : s.transportStreams)
        randomBits(t.transportDescriptorsLength.b[0], 0xF0, rng);
}
inline void randomBits(psi::TNITSection &s, std::mt19937 &rng)
{
    networkLikeRandomBits(s, s.networkDescriptorsLength, rng);
}
inline void randomBits(psi::TBATSection &s, std::mt19937 &rng)
{
    networkLikeRandomBits(s, s.bouquetDescriptorsLength, rng);
}

inline void randomBits(psi::TSDTSection &s, std::mt19937 &rng)
{
    randomHeaderBits(s.header, rng);
    randomBits(s.reserved, 0xFF, rng);
    for (psi::TSDTService &sv : s.services) {
        randomBits(sv.eitFlags, 0xFC, rng);
        randomBits(sv.statusAndLength.b[0], 0xF0, rng);
    }
}

inline void randomBits(psi::TCATSection &s, std::mt19937 &rng)
{
    randomHeaderBits(s.header, rng);
    randomBits(s.header.bytes[3], 0xFF, rng);
    randomBits(s.header.bytes[4], 0xFF, rng);
}

} // namespace psitest

namespace psitest {

// A section's own bits, without its loop entries' (which adds and
// deletions of entries change in number).
template <class Section>
QByteArray sectionKeptBits(const Section &s)
{
    QByteArray k;
    k += char(s.header.bytes[1] & 0xF0);
    k += char(s.header.bytes[5] & 0xC0);
    if constexpr (requires { s.reserved; }) {
        k += char(s.reserved);
    } else {
        if constexpr (requires { s.bouquetDescriptorsLength; })
            k += char(s.bouquetDescriptorsLength.b[0] & 0xF0);
        else
            k += char(s.networkDescriptorsLength.b[0] & 0xF0);
        k += char(s.transportStreamLoopLength.b[0] & 0xF0);
    }
    return k;
}

} // namespace psitest
