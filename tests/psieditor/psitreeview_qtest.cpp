/*
 * Checks how a PsiTree model becomes items of a QTreeWidget. Each test builds sections by hand,
 * lets the display functions turn them into model nodes, and passes the model to
 * FillPsiTreeWidget. The items are then compared with the nodes for text, image, state and
 * expansion. The items lead back to their nodes through PsiNodeOf, so the model is declared before
 * the widget and outlives it. One test redraws a single root and checks that its neighbour is left
 * alone.
 */
#include "psieditor/psitreeview.h"
#include "psi/descriptordecoder.h"
#include "psi/psidocumentdisplay.h"
#include "psi/tabletree.h"
#include "widgets/treeimages.h"

#include <QTest>

#include <functional>
#include <QTreeWidget>

using namespace psi;
using namespace psieditor;

namespace {
// Each descriptor takes 6 bytes: tag, length and 4 of data. The other 9 are the 5 header bytes
// after the length field and the CRC, so catWith(3) has a section length of 27.
TCATSection catWith(int descriptors)
{
    TCATSection s;
    s.header.bytes = {0x01, 0xB0, 0x00, 0xFF, 0xFF, 0xC1, 0x00, 0x00};
    for (int i = 0; i < descriptors; ++i) {
        TDescriptorSlot d;
        d.tag = 0x09;
        d.length = 4;
        d.data[0] = 0x06;
        d.data[2] = 0xE1;
        s.descriptors.push_back(d);
    }
    s.header.setSectionLength(uint16_t(9 + 6 * descriptors));
    return s;
}
// Streams get consecutive PIDs from 0x101, with the three reserved bits above the PID set. The
// length starts at 13 for the fixed part and CRC and grows by 5 per stream, as none has
// descriptors: three types give 28.
TPMTSection pmtWithStreams(std::initializer_list<uint8_t> streamTypes)
{
    TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0x00};
    int length = 13;
    uint16_t pid = 0x101;
    for (uint8_t type : streamTypes) {
        TPMTStream st;
        st.streamType = type;
        st.elementaryPid.set(uint16_t(0xE000 | pid++));
        st.esInfoLength.set(0xF000);
        s.streams.push_back(st);
        length += 5;
    }
    s.header.setSectionLength(uint16_t(length));
    return s;
}

// Every node in the tree widget and below.
QList<QTreeWidgetItem *> AllItems(QTreeWidget &tree)
{
    QList<QTreeWidgetItem *> items;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        items << item;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i));
    return items;
}

} // namespace

class PsiTreeViewTest : public QObject {
    Q_OBJECT
private slots:
    // Every node of the device table trees, the document tree and every
    // descriptor of either family draws the picture of its image number
    // from the console's image list.
    void everyNodeDrawsItsPicture()
    {
        PsiTree model;
        const CATArray cats{catWith(1)};
        DisplayDeviceTable(model, &cats, 0);
        const PMTArray pmts{pmtWithStreams({0x02, 0x04, 0x1B})};
        DisplayDeviceTable(model, &pmts, 0, PMTPidSource{});
        PsiTreeNode &editor = model.top.add(QStringLiteral("editor family"), PsiImage::TableRoot);
        PsiTreeNode &device = model.top.add(QStringLiteral("device family"), PsiImage::TableRoot);
        // Runs through the full range of the tag byte, so tags without a decoder of their own are
        // covered as well.
        for (int tag = 0; tag < 256; ++tag) {
            TDescriptorSlot d;
            d.tag = uint8_t(tag);
            DescriptorToTree(d, editor, 0, 1, 0, DataRef{});
            DeviceDescriptorToTree(d, device, 0, 1, 0, DataRef{});
        }
        TPSIDocument doc;
        doc.cat = catWith(1);
        doc.pmts.push_back(pmtWithStreams({0x02, 0x04}));
        doc.pmtPids.push_back(0x100);
        PsiTree document;
        DispPSIDocument(&doc, document, QStringLiteral("All"));
        // The document's roots move under the first model so that one fill covers both. A node
        // stores a pointer to its parent, which has to be redirected because it still names the
        // top of the other tree.
        for (auto &root : document.top.children) {
            root->parent = &model.top;
            model.top.children.push_back(std::move(root));
        }

        QTreeWidget tree;
        FillPsiTreeWidget(&tree, model);
        const QList<QTreeWidgetItem *> items = AllItems(tree);
        // Without a lower bound, a fill that produced few or no items would pass the loop below
        // with nothing checked.
        QVERIFY(items.size() > 300);
        for (QTreeWidgetItem *item : items) {
            const int image = item->data(0, PsiImageRole).toInt();
            QVERIFY2(TreeImages::HasImage(image) && !item->icon(0).isNull(),
                     qPrintable(item->text(0) + QStringLiteral(" image ") + QString::number(image)));
        }
    }

    void fillsTextsRolesAndExpansion()
    {
        PsiTree model;
        const CATArray cats{catWith(1)};
        DisplayDeviceTable(model, &cats, 0);
        QTreeWidget tree;
        FillPsiTreeWidget(&tree, model);
        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree.topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("CAT(PID=1[0x01])"));
        QVERIFY(root->isExpanded());
        QTreeWidgetItem *section = root->child(0)->child(0);
        QCOMPARE(section->text(0), QStringLiteral("Table ID=0x01"));
        QCOMPARE(section->data(0, PsiImageRole).toInt(), PsiImage::CATSection);
        QCOMPARE(section->data(0, PsiStateRole).toUInt(), 0x20000001u);
        // The item must lead back to the very node it was made from, so this compares pointers and
        // not contents.
        QCOMPARE(PsiNodeOf(section), model.top.firstChild()->firstChild()->firstChild());
        QVERIFY(section->isExpanded());
        // The first two children are fields of the section, so the first descriptor is child 2.
        QTreeWidgetItem *descriptor = section->child(2);
        QCOMPARE(descriptor->text(0), QStringLiteral("CA  DescriptorTag=0x09"));
        QVERIFY(!descriptor->isExpanded());
    }

    void refreshesOneRootInPlace()
    {
        PsiTree model;
        const CATArray one{catWith(1)};
        const PMTArray none;
        // An empty PMT table still yields a root. It comes first and serves as the neighbour that
        // the refresh must not touch.
        DisplayDeviceTable(model, &none, 0, PMTPidSource{});
        auto &catRoot = DisplayDeviceTable(model, &one, 0);
        QTreeWidget tree;
        FillPsiTreeWidget(&tree, model);
        // Kept to show by pointer comparison that the PMT item is the same object after the
        // refresh, not an equal one built anew.
        QTreeWidgetItem *pmtItem = tree.topLevelItem(0);

        const CATArray three{catWith(3)};
        // Displaying the CAT again redraws its existing root, so catRoot still refers to it and no
        // second CAT root appears.
        DisplayDeviceTable(model, &three, 0);
        QTreeWidgetItem *item = RefreshPsiRootItem(&tree, catRoot);
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(item, tree.topLevelItem(1));
        QCOMPARE(tree.topLevelItem(0), pmtItem);
        // Two section fields plus the three descriptors of the new section. A refresh that
        // appended to the old children would give more.
        QCOMPARE(item->child(0)->child(0)->childCount(), 2 + 3);
    }
};

QTEST_MAIN(PsiTreeViewTest)
#include "psitreeview_qtest.moc"
