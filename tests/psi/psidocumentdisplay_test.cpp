/*
 * Checks the trees that the display functions build from hand-made PSI/SI tables: captions, icons,
 * packed state words, data references and progress reports. The tests fill a document or an SDT
 * set, draw it into a PsiTree and then walk down from the top node by child index. An extra or
 * missing line therefore shifts the indexes after it, which is why several tests compare a whole
 * list of captions before they read deeper nodes.
 */
#include "psi/psidocumentdisplay.h"
#include "psi/sectionbuild.h"
#include "support/psidocfixtures.h"
#include "support/psifixtures.h"

#include <QStringList>
#include <tuple>

#include <gtest/gtest.h>

#include <vector>

using namespace psi;
using namespace psitest;

namespace {

// Goes one level deep and keeps child order, so comparing the result fixes the number and the
// sequence of the direct children at once.
QStringList captions(const PsiTreeNode &node)
{
    QStringList out;
    for (const auto &c : node.children)
        out << c->text;
    return out;
}

// The check is an EXPECT because ASSERT macros return void and cannot stand in a function that
// returns a reference. The returned node belongs to the view and must not be used after it.
const PsiTreeNode &root(const PsiTree &view)
{
    EXPECT_EQ(view.top.childCount(), 1);
    return *view.top.firstChild();
}

struct Progress {
    std::vector<std::tuple<QString, QString, double>> reports;
    // The lambda captures this, so the Progress object must stay alive and in place for as long as
    // the sink may be called.
    ProgressSink sink() { return [this](const QString &s, const QString &n, double f) { reports.emplace_back(s, n, f); }; }
};

TPSIDocument nitAndSdtOnly()
{
    TPSIDocument doc;
    doc.sets[0].nit = nit(0x40, 1, 0, 1);
    doc.sets[0].sdt = sdt(0x42, 1, 0, 2);
    doc.setCount = 1;
    return doc;
}

} // namespace

TEST(PsiDocumentDisplay, NitAndSdtWithoutPmts)
{
    PsiTree view;
    Progress progress;
    // A null document is drawn first into the same view. The later check for exactly one top node
    // would fail if this call left a root that the second call does not replace.
    DispPSIDocument(nullptr, view, QStringLiteral("All"));
    const TPSIDocument doc = nitAndSdtOnly();
    DispPSIDocument(&doc, view, QStringLiteral("All"), progress.sink());
    const PsiTreeNode &r = root(view);
    EXPECT_EQ(r.text, QStringLiteral("PSI/SI"));
    EXPECT_EQ(r.image, 1);
    EXPECT_TRUE(r.expanded);
    EXPECT_EQ(captions(r), QStringList({"NIT (PID=16[0x10])", "SDT (PID=17[0x11])"}));
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0], std::make_tuple(QStringLiteral("Free"), QStringLiteral("All"), 1.0));

    const PsiTreeNode &sdtTable = *r.child(1)->firstChild();
    EXPECT_EQ(sdtTable.text, QStringLiteral("Table ID=0x42( Current Transport Stream )"));
    EXPECT_EQ(captions(sdtTable),
              QStringList({"Transport Stream ID=0x0001,Original Network ID=0x0001", "Version number=0", "Section1"}));
    const PsiTreeNode &section = *sdtTable.child(2);
    // The low byte is the table ID 0x42, and the owner bits are zero because this is the first
    // section.
    EXPECT_EQ(section.state, 0x50000042u);
    ASSERT_EQ(section.childCount(), 3); // length line and two services
    const PsiTreeNode &service = *section.child(2);
    ASSERT_EQ(service.childCount() >= 1, true);
    const PsiTreeNode &descriptor = *service.child(service.childCount() - 1);
    EXPECT_EQ(PSINodeState::kind(descriptor.state), 5u);
    // The shift binds tighter than the mask, so this reads bits 12 to 27. Service 1 of set 0 gives
    // 0x100, which is 256.
    EXPECT_EQ(descriptor.state >> 12 & 0xFFFF, 0u + 1 * 256); // owner: set 0 + service 1 x 256
    EXPECT_EQ(descriptor.ref, DataRef::descriptorOf(0, -1, 1, 5, 0));
}

TEST(PsiDocumentDisplay, PatLinesForProgramZeroAndReserved)
{
    TPSIDocument doc;
    doc.pat = patWithNitEntry(1);
    // The section and its PID go into two separate vectors, so both are filled here to describe
    // the same single program.
    doc.pmts.push_back(TPMTSection{});
    doc.pmtPids.push_back(0x100);
    PsiTree view;
    DispPSIDocument(&doc, view, QStringLiteral("PAT"));
    const PsiTreeNode &group = *root(view).firstChild();
    EXPECT_EQ(group.text, QStringLiteral("PAT (PID=0[0x00])"));
    EXPECT_EQ(captions(group), QStringList({"Table ID=0x00", "Program 1(PMT PID=256[0x0100])"}));
    EXPECT_EQ(group.child(1)->image, 14);
    EXPECT_EQ(group.child(1)->state, 0x40000101u);
    const PsiTreeNode &table = *group.firstChild();
    EXPECT_EQ(captions(table), QStringList({"Section Length =21", "NIT Table ( ProgNo=0,NIT PID=16[0x0010])"}));
    EXPECT_EQ(table.child(1)->image, 19);
}

TEST(PsiDocumentDisplay, NitGroupsByTableId)
{
    TPSIDocument doc = realisticDocument();
    PsiTree view;
    DispPSIDocument(&doc, view, QStringLiteral("NIT"));
    const PsiTreeNode &r = root(view);
    // Both groups carry the same caption, so they can only be told apart by position and by the
    // table node below them.
    ASSERT_EQ(captions(r), QStringList({"NIT (PID=16[0x10])", "NIT (PID=16[0x10])"}));
    EXPECT_EQ(r.child(0)->firstChild()->text, QStringLiteral("Table ID=0x40(Current Transport Stream)"));
    EXPECT_EQ(captions(*r.child(0)->firstChild()),
              QStringList({"Network ID=0x0001", "Version Number=0", "Section1", "Section2"}));
    // Section numbering runs on across the groups: the second table starts at Section3, not at
    // Section1.
    EXPECT_EQ(captions(*r.child(1)->firstChild()),
              QStringList({"Network ID=0x0002", "Version Number=0", "Section3"}));
    // Owner bits hold 2, the zero-based index of Section3 over both groups, and the low bits hold
    // table ID 0x41.
    EXPECT_EQ(r.child(1)->firstChild()->child(2)->state, 0x10002041u);
}

TEST(PsiDocumentDisplay, FiltersAndAbsentTables)
{
    TPSIDocument doc = nitAndSdtOnly();
    // Four real tables that the document lacks and one unknown name must all give a bare root, not
    // a missing one.
    for (const char *filter : {"CAT", "BAT", "PAT", "PMT", "Nothing"}) {
        PsiTree view;
        DispPSIDocument(&doc, view, QString::fromLatin1(filter));
        EXPECT_EQ(root(view).childCount(), 0) << filter;
    }
}

TEST(PsiDocumentDisplay, BatOfSetZeroAndItsVersion)
{
    TPSIDocument doc = realisticDocument();
    // Version sits in bits 1 to 5 of this byte: 0xC3 >> 1 & 0x1F is 1, and bit 0 marks the section
    // as current.
    doc.sets[0].bat.header.bytes[5] = 0xC3;
    PsiTree view;
    DispPSIDocument(&doc, view, QStringLiteral("BAT"));
    const PsiTreeNode &group = *root(view).firstChild();
    EXPECT_EQ(group.text, QStringLiteral("BAT (PID=17[0x11])"));
    const PsiTreeNode &table = *group.firstChild();
    EXPECT_EQ(table.child(1)->text, QStringLiteral("Version Number=1"));
    EXPECT_TRUE(table.child(3)->text.startsWith(QStringLiteral("Transport Stream Loop Length=")));
    EXPECT_EQ(table.childCount(), 4 + 2); // 3 lines, loop length, 2 streams
    // Child 5 is the second stream, so its owner is 0 + 1 x 256 = 0x100, which lands in the word
    // as 0x00100000.
    EXPECT_EQ(table.child(5)->state, 0x70100000u);
}

TEST(PsiDocumentDisplay, PmtFilterShapeAndProgress)
{
    TPSIDocument doc = realisticDocument();
    PsiTree view;
    Progress progress;
    DispPSIDocument(&doc, view, QStringLiteral("PMT"), progress.sink());
    const PsiTreeNode &group = *root(view).firstChild();
    EXPECT_EQ(root(view).childCount(), 1);
    EXPECT_EQ(group.text, QStringLiteral("PMT (4 Programe)"));
    ASSERT_EQ(group.childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // The program index goes into the owner bits, so i = 3 gives 0x60003002.
        EXPECT_EQ(group.child(i)->state, 0x60000002u | static_cast<quint32>(i) << 12);
        EXPECT_EQ(group.child(i)->ref, DataRef::sectionOf(i));
    }
    EXPECT_EQ(group.child(1)->text, QStringLiteral("Program 2(PMT PID=257[0x0101])"));
    const PsiTreeNode &table = *group.child(0)->firstChild();
    EXPECT_EQ(table.child(1)->text, QStringLiteral("PCR PID=512[0x0200]"));
    // Four programs give five reports. The loop below checks just the name and the range of the
    // fraction, leaving status texts and order open.
    ASSERT_EQ(progress.reports.size(), 5u);
    for (const auto &[status, name, fraction] : progress.reports) {
        EXPECT_EQ(name, QStringLiteral("PMT"));
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
}

TEST(PsiDocumentDisplay, AddingTheCatRedrawsForTheModulator)
{
    TPSIDocument doc;
    PsiTree view;
    ASSERT_TRUE(AddDocumentCATSection(QStringLiteral("QAMSection"), doc, view));
    EXPECT_EQ(captions(root(view)), QStringList({"CAT (PID=1[0x01])"}));
    PsiTree untouched;
    // The call succeeds for this name too, but draws nothing, so the return value does not tell
    // whether the view was touched.
    ASSERT_TRUE(AddDocumentCATSection(QStringLiteral("Other"), doc, untouched));
    EXPECT_EQ(untouched.top.childCount(), 0);
}

TEST(SdtOtherDisplay, WholeTreeAndReplacement)
{
    TSDTOtherSet set;
    set.sections[0] = sdt(0x46, 0x20, 0, 2);
    set.sectionCount = 1;
    PsiTree view;
    // With 0 as last argument the table hangs under a "PSI" root; the call with 1 below puts its
    // groups straight at the top level.
    DisplaySDTTree(&set, view, 0);
    const PsiTreeNode &r = root(view);
    EXPECT_EQ(r.text, QStringLiteral("PSI"));
    EXPECT_TRUE(r.expanded);
    ASSERT_EQ(captions(r), QStringList({"SDT_Other(PID=17[0x11])"}));
    const PsiTreeNode &table = *r.firstChild()->firstChild();
    EXPECT_EQ(captions(table), QStringList({"Transport Stream ID=0x0020,Original Network ID=0x0001",
                                            "Version Number=0", "Section1"}));

    // Two stale SDT_Other nodes surround a PMT node. Both must go, PMT must stay, and the fresh
    // groups are appended after it.
    PsiTree device;
    device.top.add(QStringLiteral("SDT_Other(PID=17[0x11])"), 0).add(QStringLiteral("Table ID=0x46"), 17);
    device.top.add(QStringLiteral("PMT"), 0);
    device.top.add(QStringLiteral("SDT_Other(PID=17[0x11])"), 0).add(QStringLiteral("Table ID=0x46"), 17);
    // Table ID 0x42 in the same set gets an SDT_Actual group of its own, beside the one for 0x46.
    set.sections[1] = sdt(0x42, 0x21, 1, 1);
    set.sectionCount = 2;
    DisplaySDTTree(&set, device, 1);
    EXPECT_EQ(captions(device.top), QStringList({"PMT", "SDT_Other(PID=17[0x11])", "SDT_Actual(PID=17[0x11])"}));
    EXPECT_EQ(device.top.child(2)->firstChild()->text, QStringLiteral("Table ID=0x42(Current Transport Stream)"));
}
