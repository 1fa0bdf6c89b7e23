#include "psieditor/psitreeview.h"
#include "psi/tabletree.h"

#include <QTest>
#include <QTreeWidget>

using namespace psi;
using namespace psieditor;

namespace {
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
} // namespace

class PsiTreeViewTest : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(PsiNodeOf(section), model.top.firstChild()->firstChild()->firstChild());
        QVERIFY(section->isExpanded());
        QTreeWidgetItem *descriptor = section->child(2);
        QCOMPARE(descriptor->text(0), QStringLiteral("CA  DescriptorTag=0x09"));
        QVERIFY(!descriptor->isExpanded());
    }

    void refreshesOneRootInPlace()
    {
        PsiTree model;
        const CATArray one{catWith(1)};
        const PMTArray none;
        DisplayDeviceTable(model, &none, 0, PMTPidSource{});
        auto &catRoot = DisplayDeviceTable(model, &one, 0);
        QTreeWidget tree;
        FillPsiTreeWidget(&tree, model);
        QTreeWidgetItem *pmtItem = tree.topLevelItem(0);

        const CATArray three{catWith(3)};
        DisplayDeviceTable(model, &three, 0);
        QTreeWidgetItem *item = RefreshPsiRootItem(&tree, catRoot);
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(item, tree.topLevelItem(1));
        QCOMPARE(tree.topLevelItem(0), pmtItem);
        QCOMPARE(item->child(0)->child(0)->childCount(), 2 + 3);
    }
};

QTEST_MAIN(PsiTreeViewTest)
#include "psitreeview_qtest.moc"
