#include "psi/psidocumentadd.h"

#include "psi/psidocumentparts.h"

namespace psi {

using namespace docparts;

namespace {

constexpr std::size_t MaxPATPrograms = TPATSection::MaxPrograms;

// Index in the PAT of the entry that PMT m stands for, or -1. PMT m is the
// m-th program of the PAT, so the entry is found by that position and not
// by the program_number in PMT m's header: a program just added still has a
// blank PMT (program_number 0, the number of the NIT entry), and two entries
// may share a number; a search by number would then change or remove
// another program's entry.
int patEntryOfPmt(const TPATSection &pat, int pmtIndex)
{
    int program = 0;
    for (std::size_t k = 0; k < pat.programs.size(); ++k) {
        const uint16_t number = pat.programs[k].programNumber.value();
        if (number < 1 || number > 0xFFFD)
            continue;
        if (program == pmtIndex)
            return static_cast<int>(k);
        ++program;
    }
    return -1;
}

// A PID word takes the 13 PID bits given and keeps its stored reserved bits,
// whatever the caller passes above the PID.
uint16_t pidWordOver(uint16_t stored, uint16_t pid)
{
    return static_cast<uint16_t>((stored & 0xE000) | (pid & 0x1FFF));
}

void growPatLength(TPATSection &pat, int delta)
{
    pat.header.setSectionLength(static_cast<uint16_t>(pat.header.sectionLength() + delta));
}

bool addProgram(TPSIDocument &doc, uint16_t pmtPid, uint16_t programNumber)
{
    TPATSection &pat = doc.pat;
    if (pat.programs.size() >= MaxPATPrograms || doc.pmts.full()) {
        showDocInfo(doctexts::TitleProgram,
                 QString::fromLatin1(doctexts::ExceedMaxItemLimit) + QString::number(MaxPATPrograms));
        return false;
    }
    if (pat.header.sectionLength() == 0) {
        auto &h = pat.header.bytes;
        h[1] = 0xB0;
        h[2] = 0x09;
        h[5] = 0xC1;
        h[6] = 0;
        h[7] = 0;
    }
    TPATProgram entry;
    entry.programNumber.set(programNumber);
    entry.pid.set(pmtPid);
    pat.programs.push_back(entry);
    growPatLength(pat, 4);
    doc.pmtPids.push_back(pmtPid);
    doc.pmts.push_back(TPMTSection{});
    return true;
}

} // namespace

bool EditPATProgram(const QString &operation, TPSIDocument &doc, int pmtIndex, uint16_t pmtPid,
                    uint16_t programNumber)
{
    if (operation == QLatin1String("Add"))
        return addProgram(doc, pmtPid, programNumber);
    const bool modify = operation == QLatin1String("Modify");
    if (!modify && operation != QLatin1String("Delete"))
        return true;
    const int k = patEntryOfPmt(doc.pat, pmtIndex);
    if (k < 0 || pmtIndex >= doc.pmtCount() || static_cast<std::size_t>(pmtIndex) >= doc.pmts.size())
        return false;
    const auto m = static_cast<std::size_t>(pmtIndex);
    if (modify) {
        TPATProgram &entry = doc.pat.programs[static_cast<std::size_t>(k)];
        entry.programNumber.set(programNumber);
        entry.pid.set(pidWordOver(entry.pid.value(), pmtPid));
        doc.pmtPids[m] = pidWordOver(doc.pmtPids[m], pmtPid);
        return true;
    }
    doc.pat.programs.erase(static_cast<std::size_t>(k));
    growPatLength(doc.pat, -4);
    doc.pmtPids.erase(m);
    doc.pmts.erase(m);
    return true;
}

uint16_t FindPATProgram(const TPATSection &pat, uint16_t programNumber, int &index)
{
    index = -1;
    for (std::size_t k = 0; k < pat.programs.size(); ++k) {
        if (pat.programs[k].programNumber.value() == programNumber) {
            index = static_cast<int>(k);
            return pat.programs[k].pid.value();
        }
    }
    return 0;
}

bool IsProgramNumberUnique(const TPSIDocument &doc, uint16_t programNumber, int skipIndex)
{
    for (std::size_t k = 0; k < doc.pmts.size(); ++k)
        if (static_cast<int>(k) != skipIndex && doc.pmts[k].header.idField() == programNumber)
            return false;
    return true;
}

bool IsPMTPIDUnique(const TPSIDocument &doc, uint16_t pmtPid, int skipIndex)
{
    for (std::size_t k = 0; k < doc.pmtPids.size(); ++k)
        if (static_cast<int>(k) != skipIndex && doc.pmtPids[k] == pmtPid)
            return false;
    return true;
}

} // namespace psi
