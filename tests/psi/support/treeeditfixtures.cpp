/*
 * Builders and lookups that the tree editing tests stand on: a node is reached by path or by text,
 * and sections and arrays are put together from ready parts. padNetworkLoop measures the gap from
 * the stored section_length, so it runs fixLengths before reading it and again once the padding is
 * in.
 */
#include "treeeditfixtures.h"

#include "psifixtures.h"
#include "psitreedump.h"

#include <stdexcept>

using namespace psi;

namespace psitest {

PsiTreeNode &nodeAt(PsiTreeNode &from, std::initializer_list<int> path)
{
    PsiTreeNode *n = &from;
    for (int i : path) {
        n = n->child(i);
        if (!n)
            throw std::out_of_range("no such tree node");
    }
    return *n;
}

PsiTreeNode *findText(PsiTreeNode &from, const char *prefix)
{
    if (from.text.startsWith(QString::fromLatin1(prefix)))
        return &from;
    for (auto &c : from.children)
        if (PsiTreeNode *found = findText(*c, prefix))
            return found;
    return nullptr;
}

std::string treeText(const PsiTreeNode &n) { return dumpTree(n).join(QLatin1Char('\n')).toStdString(); }

TDescriptorSlot padding(int wire, uint8_t fill)
{
    TDescriptorSlot d;
    d.tag = 0x80;
    d.length = static_cast<uint8_t>(wire - 2);
    for (int i = 0; i < d.length; ++i)
        d.data[std::size_t(i)] = fill;
    return d;
}

void padNetworkLoop(TNITSection &s, int sectionLength)
{
    fixLengths(s);
    int remaining = sectionLength - s.header.sectionLength();
    // A remainder of 1 cannot hold a descriptor, so the slot before it gives up a byte: a gap of
    // 258 becomes 256 + 2. The gap itself must not be 1.
    while (remaining > 0) {
        int wire = std::min(remaining, 257);
        if (remaining - wire == 1)
            --wire;
        s.networkDescriptors.push_back(padding(wire));
        remaining -= wire;
    }
    fixLengths(s);
}

NITArray nitArray(std::initializer_list<TNITSection> sections)
{
    NITArray a;
    // The section number picks the row; table_id 0x40 goes to column 0, others to column 1.
    for (const TNITSection &s : sections)
        nitSubTable(a, s.header.sectionNumber(), s.header.tableId() == 0x40 ? 0 : 1) = s;
    return a;
}

SDTArray sdtArray(std::initializer_list<TSDTSection> sections)
{
    SDTArray a;
    for (const TSDTSection &s : sections)
        sdtSubTable(a, s.header.sectionNumber(), s.header.tableId() == 0x42 ? 0 : 1) = s;
    return a;
}

} // namespace psitest
