/*
 * Flattens a PSI tree into indented lines by visiting a node before its children, in their stored
 * order, and makes descriptor slots from hex text.
 */
#include "psitreedump.h"

#include "psifixtures.h"

namespace psitest {

namespace {
void dump(const psi::PsiTreeNode &node, int depth, QStringList &out)
{
    out << QString(depth * 2, QLatin1Char(' ')) + node.text;
    for (const auto &child : node.children)
        dump(*child, depth + 1, out);
}
} // namespace

QStringList dumpChildren(const psi::PsiTreeNode &node)
{
    QStringList out;
    for (const auto &child : node.children)
        dump(*child, 0, out);
    return out;
}

QStringList dumpTree(const psi::PsiTreeNode &node)
{
    QStringList out;
    dump(node, 0, out);
    return out;
}

psi::TDescriptorSlot slotFromHex(const char *text)
{
    const QByteArray bytes = hex(text);
    psi::TDescriptorSlot slot;
    slot.data.fill(0xEE);
    slot.tag = static_cast<uint8_t>(bytes.at(0));
    slot.length = static_cast<uint8_t>(bytes.at(1));
    // The copy follows the text, not the length byte: "05 01 AA BB" gives length 1, yet BB still
    // lands in data[1].
    for (qsizetype i = 2; i < bytes.size() && i - 2 < qsizetype(slot.data.size()); ++i)
        slot.data[std::size_t(i - 2)] = static_cast<uint8_t>(bytes.at(i));
    return slot;
}

} // namespace psitest
