#include "psi/psidocumentadd.h"

#include "psi/psidocumentparts.h"

namespace psi {

using namespace docparts;

namespace {

constexpr std::size_t MaxPATPrograms = TPATSection::MaxPrograms;

bool anotherPmtHolds(const TPSIDocument &doc, uint16_t programNumber, std::size_t pmtIndex)
{
    for (std::size_t k = 0; k < doc.pmts.size(); ++k)
        if (k != pmtIndex && doc.pmts[k].header.idField() == programNumber)
            return true;
    return false;
}

// Index in the PAT of the entry that PMT m stands for, or -1. PMT m is the
// m-th program entry (program_number 1 to 0xFFFD) and the entry is checked by
// program number: it carries PMT m's number, or, for a PMT whose number the
// PAT does not list (a blank PMT just added), a number no other PMT carries.
// Any other entry is another program's, and a change through PMT m must not
// reach it.
int patEntryOfPmt(const TPSIDocument &doc, std::size_t pmtIndex)
{
    const TPATSection &pat = doc.pat;
    const uint16_t own = doc.pmts[pmtIndex].header.idField();
    int positional = -1;
    bool listed = false;
    std::size_t program = 0;
    for (std::size_t k = 0; k < pat.programs.size(); ++k) {
        const uint16_t number = pat.programs[k].programNumber.value();
        if (!IsPMTProgramNumber(number))
            continue;
        listed = listed || number == own;
        if (program++ == pmtIndex)
            positional = static_cast<int>(k);
    }
    if (positional < 0)
        return -1;
    const uint16_t number = pat.programs[static_cast<std::size_t>(positional)].programNumber.value();
    if (number == own || (!listed && !anotherPmtHolds(doc, number, pmtIndex)))
        return positional;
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
    if (!IsPMTProgramNumber(programNumber))
        return false;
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
    if (pmtIndex < 0 || pmtIndex >= doc.pmtCount() || static_cast<std::size_t>(pmtIndex) >= doc.pmts.size())
        return false;
    // Only a program entry may be written: 0 would turn it into a second
    // NIT entry, 0xFFFE and 0xFFFF into entries without a PMT, and the PAT
    // would no longer describe the document's PMTs.
    if (modify && !IsPMTProgramNumber(programNumber))
        return false;
    const int k = patEntryOfPmt(doc, static_cast<std::size_t>(pmtIndex));
    if (k < 0)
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
