/*
 * Checks the tree that DispQAMPSI builds from a PSI document. Each test runs it into its own
 * PsiTree, takes the single "PSI" node through rootOf and compares captions, state words and child
 * order below it. Nodes are reached by position, so a change in the order or number of children
 * shifts what later checks look at. Besides a full document, the tests cover sections of zero
 * length, a document holding just a PAT, and a null pointer.
 */
#include "psi/qampsidisplay.h"
#include "support/psidocfixtures.h"
#include "support/psifixtures.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace psi;
using namespace psitest;

namespace {

QStringList captions(const PsiTreeNode &node)
{
    QStringList out;
    for (const auto &c : node.children)
        out << c->text;
    return out;
}

// EXPECT_EQ is used because gtest's ASSERT macros return without a value and so do not compile in
// a function that returns a reference. The result refers into the tree, so the view has to outlive
// it.
const PsiTreeNode &rootOf(const PsiTree &view)
{
    EXPECT_EQ(view.top.childCount(), 1);
    return *view.top.firstChild();
}

} // namespace

TEST(QamPsiDisplay, ShapeOfTheRealisticDocument)
{
    const TPSIDocument doc = realisticDocument();
    PsiTree view;
    DispQAMPSI(&doc, view);
    const PsiTreeNode &root = rootOf(view);
    EXPECT_EQ(root.text, QStringLiteral("PSI"));
    EXPECT_EQ(root.image, 1);
    EXPECT_TRUE(root.expanded);
    // Fatal on mismatch, because the checks below dereference root children up to index 6.
    ASSERT_EQ(captions(root), QStringList({"NIT (PID=16[0x10])", "NIT (PID=16[0x10])", "SDT (PID=17[0x11])",
                                           "SDT (PID=17[0x11])", "BAT (PID=17[0x11])", "CAT (PID=1[0x01])",
                                           "PMT (4 Program)"}));

    const PsiTreeNode &nitTable = *root.child(0)->firstChild();
    EXPECT_EQ(nitTable.text, QStringLiteral("Table ID=0x40(Current Transport Stream)"));
    EXPECT_EQ(captions(nitTable),
              QStringList({"Network ID=0x0001", "Version Number=0", "Section_num=1", "Section_num=2"}));
    const PsiTreeNode &nitSection = *nitTable.child(2);
    EXPECT_EQ(nitSection.state, 0x10000040u);
    EXPECT_EQ(nitSection.ref, DataRef::sectionOf(0));
    ASSERT_EQ(nitSection.childCount(), 1 + 1 + 1 + 3); // length, descriptor, loop length, 3 streams
    EXPECT_TRUE(nitSection.child(2)->text.startsWith(QStringLiteral("Transport Stream Loop Length=")));
    EXPECT_EQ(PSINodeState::kind(nitSection.child(1)->state), 1u);
    EXPECT_EQ(captions(*root.child(1)->firstChild()).last(), QStringLiteral("Section_num=1"));
    // The state does not follow the caption: this node reads Section_num=1 yet has 2 in the 0x1000
    // digit, while the first NIT section above has 0 there.
    EXPECT_EQ(root.child(1)->firstChild()->child(2)->state, 0x10002041u);

    const PsiTreeNode &sdtActual = *root.child(2)->firstChild();
    EXPECT_EQ(sdtActual.text, QStringLiteral("Table ID=0x42(Current Transport Stream)"));
    EXPECT_EQ(captions(sdtActual), QStringList({"Transport Stream ID=0x0010,Original Network ID=0x0001",
                                                "Version Number=0", "Section1"}));
    // mid(2) skips the identifier and version rows. SDT section captions count on across the two
    // tables, so this one starts at Section2.
    EXPECT_EQ(captions(*root.child(3)->firstChild()).mid(2), QStringList({"Section2", "Section3"}));

    const PsiTreeNode &batGroup = *root.child(4);
    EXPECT_EQ(batGroup.state, 0x7000004Au);
    const PsiTreeNode &batTable = *batGroup.firstChild();
    EXPECT_EQ(batTable.image, 18);
    ASSERT_EQ(batTable.childCount(), 5);
    EXPECT_EQ(captions(batTable).mid(0, 2), QStringList({"Bouquet ID=0x0022", "Version Number=0"}));
    EXPECT_EQ(batTable.child(2)->text,
              QStringLiteral("Section Length=") + QString::number(doc.sets[0].bat.header.sectionLength()));
    EXPECT_EQ(captions(batTable).mid(3), QStringList({"Section_num=1", "Section_num=2"}));
    EXPECT_EQ(batTable.child(4)->state, 0x7000104Au);
    EXPECT_EQ(PSINodeState::kind(batTable.child(4)->child(1)->state), unsigned(LocBATBouquet));

    const PsiTreeNode &pmtGroup = *root.child(6);
    EXPECT_EQ(pmtGroup.state, 0x60000002u);
    ASSERT_EQ(pmtGroup.childCount(), 4);
    EXPECT_EQ(pmtGroup.child(1)->text, QStringLiteral("Program 2(PMT PID=257[0x0101])"));
    EXPECT_EQ(pmtGroup.child(1)->state, 0x60001002u);
    EXPECT_EQ(pmtGroup.child(1)->firstChild()->text, QStringLiteral("Table ID=0x02"));
}

// A section with a table_id but no length ends the display where it is met.
TEST(QamPsiDisplay, EmptySdtOrBatSectionEndsTheDisplay)
{
    struct Case {
        const char *name;
        void (*spoil)(TPSIDocument &);
        QStringList top;
    };
    // Both cases damage sets[1] and leave sets[0] whole. Groups already begun stay in the tree,
    // while CAT and PMT, which come later, are absent from both lists.
    const Case cases[] = {
        {"sdt", [](TPSIDocument &d) { d.sets[1].sdt.header.setSectionLength(0); },
         {"NIT (PID=16[0x10])", "NIT (PID=16[0x10])", "SDT (PID=17[0x11])"}},
        {"bat", [](TPSIDocument &d) { d.sets[1].bat.header.setSectionLength(0); },
         {"NIT (PID=16[0x10])", "NIT (PID=16[0x10])", "SDT (PID=17[0x11])", "SDT (PID=17[0x11])",
          "BAT (PID=17[0x11])"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPSIDocument doc = realisticDocument();
        c.spoil(doc);
        PsiTree view;
        DispQAMPSI(&doc, view);
        EXPECT_EQ(captions(rootOf(view)), c.top);
        EXPECT_TRUE(rootOf(view).expanded);
    }
}

TEST(QamPsiDisplay, NothingToShowGivesTheRootAlone)
{
    TPSIDocument onlyPat;
    onlyPat.pat = pat(2);
    const TPSIDocument *docs[] = {nullptr, &onlyPat};
    for (const TPSIDocument *doc : docs) {
        PsiTree view;
        // A leftover node: rootOf expects one top-level child, so the test fails unless DispQAMPSI
        // clears the view, even for a null document.
        view.top.add(QStringLiteral("old"), 0);
        DispQAMPSI(doc, view);
        EXPECT_EQ(rootOf(view).text, QStringLiteral("PSI"));
        EXPECT_EQ(rootOf(view).childCount(), 0);
    }
}
