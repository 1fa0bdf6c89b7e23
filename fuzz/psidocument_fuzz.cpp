// The modulator's PSI document and the multiplexer-scrambler's SDT-other set:
// parse, show as a tree, delete the item of one tree node, rebuild. Input:
// the kind (bit 0: SDT-other set), the node to delete, then the block (cut
// to the 10240 bytes the device block holds).
//
// Checks: a refused block leaves the caller's record as it was; an accepted
// one (and one after a deletion that was done) rebuilds to sections that
// parse to the same record.

#include "fuzz/support/fuzzsupport.h"
#include "psi/psidocument.h"
#include "psi/psidocumentdisplay.h"
#include "psi/sdtotherset.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace fuzz;
using namespace psi;

namespace {

void CollectNodes(const PsiTreeNode &node, std::vector<const PsiTreeNode *> &nodes)
{
    nodes.push_back(&node);
    for (const auto &child : node.children)
        CollectNodes(*child, nodes);
}

const PsiTreeNode &PickedNode(const PsiTree &view, uint8_t pick)
{
    std::vector<const PsiTreeNode *> nodes;
    CollectNodes(view.top, nodes);
    return *nodes[pick % nodes.size()];
}

// A record the caller held before: one that a refused parse must leave.
TPSIDocument HeldDocument()
{
    TPSIDocument doc;
    if (!AddDocumentCATSection(doc))
        Violated("cannot make the held document");
    return doc;
}

// The sections of a built block, in byte order. Two PMTs of one
// program_number may trade places between a parse and the next (each takes
// the first program left), so the blocks are compared section by section.
QList<QByteArray> Sections(const QByteArray &block)
{
    QList<QByteArray> out;
    for (qsizetype at = 0; at + 3 <= block.size();) {
        const qsizetype size = 3 + ((uint8_t(block[at + 1]) & 0x0F) << 8 | uint8_t(block[at + 2]));
        out.append(block.mid(at, size));
        at += size;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The sections read back to a record that builds the same sections (the
// records keep each section's CRC as read, so they are compared as built).
void RequireRebuilds(const TPSIDocument &doc, const char *rule)
{
    QByteArray out;
    Require(BuildPSIDocumentSections(doc, out), rule);
    TPSIDocument again;
    QByteArray rebuilt;
    Require(ParsePSIDocument(out, out.size(), again) && BuildPSIDocumentSections(again, rebuilt)
                && Sections(rebuilt) == Sections(out),
            rule);
}

void Document(const QByteArray &block, uint8_t pick)
{
    static const TPSIDocument held = HeldDocument();
    TPSIDocument doc = held;
    if (!ParsePSIDocument(block, block.size(), doc)) {
        Require(doc == held, "refused PSI block changed the document");
        return;
    }
    RequireRebuilds(doc, "accepted PSI block does not rebuild to the same document");
    PsiTree view;
    DispPSIDocument(&doc, view, QStringLiteral("All"));
    const PsiTreeNode &node = PickedNode(view, pick);
    const auto deleteDescriptor = [&node](TPSIDocument &d) { return DeleteDocDescriptor(d, node); };
    const auto deleteSection = [&node](TPSIDocument &d) { return DeleteDocSection(d, node.state); };
    for (const std::function<bool(TPSIDocument &)> &remove :
         {std::function<bool(TPSIDocument &)>(deleteDescriptor), std::function<bool(TPSIDocument &)>(deleteSection)}) {
        TPSIDocument edited = doc;
        if (remove(edited))
            RequireRebuilds(edited, "PSI document after a deletion does not rebuild");
        else
            Require(edited == doc, "refused deletion changed the document");
    }
}

void RequireRebuilds(const TSDTOtherSet &set, const char *rule)
{
    QByteArray out;
    Require(BuildSDTOtherSections(set, out), rule);
    TSDTOtherSet again;
    QByteArray rebuilt;
    Require(ParseSDTOtherSet(out, out.size(), &again) && BuildSDTOtherSections(again, rebuilt) && rebuilt == out,
            rule);
}

void OtherSet(const QByteArray &block, uint8_t pick)
{
    TSDTOtherSet set;
    set.sectionCount = 2; // no block parses to two empty sections
    const TSDTOtherSet held = set;
    if (!ParseSDTOtherSet(block, block.size(), &set)) {
        Require(set == held, "refused SDT-other block changed the set");
        return;
    }
    RequireRebuilds(set, "accepted SDT-other block does not rebuild to the same set");
    PsiTree view;
    DisplaySDTTree(&set, view, 0);
    const uint32_t state = PickedNode(view, pick).state;
    for (auto remove : {DeleteSDTOtherSection, DeleteSDTOtherNodeItem}) {
        TSDTOtherSet edited = set;
        if (remove(edited, state))
            RequireRebuilds(edited, "SDT-other set after a deletion does not rebuild");
        else
            Require(edited == set, "refused deletion changed the SDT-other set");
    }
}

} // namespace

// Inputs as long as the whole block and the two bytes before it: by
// default the fuzzer stops at 4096 bytes, or at the longest input of the
// corpus, well short of a full block.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    DefaultFuzzerFlags(argc, argv, {"-max_len=" + std::to_string(PSIBlockByteLimit + 2)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const uint8_t kind = in.byte();
    const uint8_t pick = in.byte();
    const QByteArray block = in.take(PSIBlockByteLimit);
    if (kind & 1)
        OtherSet(block, pick);
    else
        Document(block, pick);
    return 0;
}

// The simulated modulator's document and the multiplexer-scrambler's
// SDT-other block, and small records built here.
void FuzzSeeds(const SeedWriter &write)
{
    const QByteArray document = SimBlock(QStringLiteral("Qam"), "Section", PSIBlockByteLimit);
    if (!document.isEmpty())
        write(QByteArray("\x00\x05", 2) + document);
    const QByteArray other = SimBlock(QStringLiteral("MuxScr"), "MuxScrOutputOtherSDT", PSIBlockByteLimit);
    if (!other.isEmpty())
        write(QByteArray("\x01\x03", 2) + other);
    QByteArray held;
    if (BuildPSIDocumentSections(HeldDocument(), held))
        write(QByteArray("\x00\x01", 2) + held);
}
