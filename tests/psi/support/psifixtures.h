#pragma once

// Small record builders for the PSI tests. Lengths are set by hand-kept
// rules here (not by the code under test) so a wrong serialiser shows up.

#include "psi/psirecords.h"
#include "psi/sectionbuild.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <initializer_list>
#include <vector>

namespace psitest {

QByteArray hex(const char *text);
std::vector<uint8_t> bytesOf(const QByteArray &a);

psi::TDescriptorSlot desc(uint8_t tag, std::initializer_list<uint8_t> body);

// Records with every length set from their loops.
void fixLengths(psi::TPMTSection &s);
void fixLengths(psi::TCATSection &s);
void fixLengths(psi::TSDTSection &s);
void fixLengths(psi::TNITSection &s);
void fixLengths(psi::TPATSection &s);

psi::TPMTSection pmt(uint16_t programNumber, uint16_t pcrPid, int streams, int descriptorsPerStream = 1);
psi::TCATSection cat(int descriptors);
psi::TSDTSection sdt(uint8_t tableId, uint16_t tsid, uint8_t sectionNumber, int services);
psi::TNITSection nit(uint8_t tableId, uint16_t networkId, uint8_t sectionNumber, int transportStreams);
psi::TPATSection pat(int programs);
// Program 1 whose section_length (above 270) is made up by two program
// descriptors, the first of 255 bytes.
psi::TPMTSection pmtOfLength(int sectionLength);

// The record as one section on the wire; a record that breaks its length
// invariants fails the test.
template <typename Section>
QByteArray sectionBytes(const Section &s)
{
    QByteArray out;
    EXPECT_TRUE(psi::AppendSection(s, out)) << "record breaks its length invariants";
    return out;
}

// A device table array as the device is sent it; an array the builder
// refuses fails the test.
QByteArray arraySections(const psi::PMTArray &a);
QByteArray arraySections(const psi::SDTArray &a);
QByteArray arraySections(const psi::NITArray &a);
QByteArray arraySections(const psi::CATArray &a);

// A case's name as a parameterised test's name: every character but a
// letter or digit turned into '_'.
inline std::string CaseName(const char *name)
{
    std::string n = name;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

} // namespace psitest
