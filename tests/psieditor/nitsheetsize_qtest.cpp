// The NIT sheet of the item editor opens whole on a 1024x768 screen: the
// dialog it asks for, window frame and a task bar included, fits the screen,
// for every NIT item it edits. Measured on the dialog's own size hint, so the
// check holds whatever screen the test runs on.

#include "psieditor/nititemeditor.h"

#include "psi/editordefaults.h"
#include "psi/tabletree.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/nitsectionedit.h"
#include "tests/psieditor/support/modaltest.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace psieditor;
using namespace psieditortest;

namespace {

// The smallest screen the console is used on, less a title bar and window
// edges (38 x 8) and a task bar (40).
const QSize SmallestScreen{1024, 768};
const QSize Decoration{8, 78};

// A device NIT: one section with one transport stream, a network name in the
// network loop and one descriptor of every transport-stream page kind.
struct DeviceNit {
    // The tree nodes are resolved against this table by NodeRecord, so both live together in one
    // object.
    psi::NITArray nit;
    psi::PsiTree view;

    // The tree is built last, from the finished table; a descriptor pushed after
    // DisplayDeviceTable would have no node to be found by.
    DeviceNit()
    {
        if (!psi::InitDeviceSection(nit, 0x40, 0, 0, 0x0001))
            qFatal("section 0 was not made");
        psi::TNITSection &s = nit[0][0];
        s.networkDescriptors.push_back(Slot(0x40, 4));
        s.networkDescriptors.push_back(Slot(0x4A, 7));
        psi::TNITTransportStream ts;
        psi::InitTableLoopEntry(ts, 0x0010, 0x0001);
        // Each of these tags becomes one descriptor of the single stream. Linkage, 0x4A, also
        // stands in the network loop above, so a search for it has to name the loop.
        for (quint8 tag : {0x44, 0x5A, 0x43, 0x41, 0x5F, 0x4A, 0x6E, 0x42, 0x83})
            ts.descriptors.push_back(Slot(tag, 11));
        s.transportStreams.push_back(ts);
        psi::DisplayDeviceTable(view, &nit, 0);
    }
    // Sets the tag and the length; the content bytes stay as TDescriptorSlot initialises them.
    static psi::TDescriptorSlot Slot(quint8 tag, quint8 length)
    {
        psi::TDescriptorSlot d;
        d.tag = tag;
        d.length = length;
        return d;
    }
    // Finds a node by its kind, with a negative location or tag meaning that it does not matter.
    // The tag is not in the node's reference, so it is read from the record that NodeRecord
    // resolves; a node without a descriptor record does not match.
    psi::PsiTreeNode *node(psi::DataRef::Target target, int location, int tag)
    {
        return FindNode(view.top, [=, this](const psi::PsiTreeNode &n) {
            if (n.ref.target != target || (location >= 0 && n.ref.location != location))
                return false;
            // Sections and stream entries carry no tag, so they have to be accepted before the
            // record is asked for one.
            if (tag < 0)
                return true;
            const std::optional<psi::OwnedRecord> r = NodeRecord(ItemTable(&nit), n);
            const auto *d = r ? std::get_if<psi::TDescriptorSlot>(&*r) : nullptr;
            return d && d->tag == tag;
        });
    }
};

} // namespace

class NitSheetSizeTest : public QObject {
    Q_OBJECT

private slots:
    void opensWholeOnASmallScreen_data();
    void opensWholeOnASmallScreen();
};

void NitSheetSizeTest::opensWholeOnASmallScreen_data()
{
    using Target = psi::DataRef::Target;
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("itemKind");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("tag");
    // The target travels as an int because the column is declared as one; the test casts it back
    // to the enum.
    auto row = [](const char *name, const char *operation, const char *kind, Target target, int location, int tag) {
        QTest::newRow(name) << QString::fromLatin1(operation) << QString::fromLatin1(kind) << int(target) << location
                            << tag;
    };
    row("section", "Modify", "Section", Target::Section, -1, -1);
    row("transport stream", "Modify", "TransportStream", Target::LoopEntry, -1, -1);
    row("added network descriptor", "Add", "Descriptor", Target::Section, -1, -1);
    row("added stream descriptor", "Add", "Descriptor", Target::LoopEntry, -1, -1);
    row("network name", "Modify", "NetworkName", Target::Descriptor, psi::LocNITNetwork, 0x40);
    // The same kind and tag appear again as "stream linkage"; the location is what separates the
    // two rows.
    row("network linkage", "Modify", "Linkage", Target::Descriptor, psi::LocNITNetwork, 0x4A);
    row("cable", "Modify", "CaDes", Target::Descriptor, psi::LocNITTransportStream, 0x44);
    row("terrestrial", "Modify", "Terrestrial", Target::Descriptor, psi::LocNITTransportStream, 0x5A);
    row("satellite", "Modify", "SatDes", Target::Descriptor, psi::LocNITTransportStream, 0x43);
    row("service list", "Modify", "ServiceList", Target::Descriptor, psi::LocNITTransportStream, 0x41);
    row("stream linkage", "Modify", "Linkage", Target::Descriptor, psi::LocNITTransportStream, 0x4A);
    row("announcement", "Modify", "Announce", Target::Descriptor, psi::LocNITTransportStream, 0x6E);
    row("logical channel", "Modify", "LogicalChannel", Target::Descriptor, psi::LocNITTransportStream, 0x83);
}

void NitSheetSizeTest::opensWholeOnASmallScreen()
{
    QFETCH(QString, operation);
    QFETCH(QString, itemKind);
    QFETCH(int, target);
    QFETCH(int, location);
    QFETCH(int, tag);
    // Declared before the editor and so destroyed after it: the request handed to the editor
    // points at this table and at one of its nodes.
    DeviceNit d;
    psi::PsiTreeNode *node = d.node(psi::DataRef::Target(target), location, tag);
    QVERIFY(node);

    TPSIEditor editor;
    editor.setPage(EditorSheet::NIT, std::make_unique<NITItemPage>());
    ItemEditRequest request = NewItemEditRequest(operation, QStringLiteral("MuxScr"), itemKind, QStringLiteral("NIT"),
                                                 node, &d.nit, 0, TableModeDeviceArray);
    // The item kind alone does not tell the two Linkage rows apart, so the loop key is worked out
    // from the node. It has to be set before prepare() reads the request.
    request.loopKey = nit::NITLoopKey(itemKind, *node);
    QVERIFY(editor.prepare(request));
    // Shown without exec(), so the test goes on and can measure the open dialog.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Leaves 1024 - 8 = 1016 by 768 - 78 = 690 pixels for the dialog's own content.
    const QSize room = SmallestScreen - Decoration;
    const QSize wanted = editor.sizeHint();
    QVERIFY2(wanted.width() <= room.width() && wanted.height() <= room.height(),
             qPrintable(QStringLiteral("asks for %1x%2, room %3x%4")
                            .arg(wanted.width())
                            .arg(wanted.height())
                            .arg(room.width())
                            .arg(room.height())));
    // Where the screen has that room, the dialog opens without a scroll bar.
    const QSize screen = editor.screen()->availableGeometry().size();
    // The second check depends on the real screen and is skipped where that offers less than 1024
    // x 690. Scroll areas that are not visible are passed over, since their bars say nothing about
    // what the user sees.
    if (screen.width() >= SmallestScreen.width() && screen.height() >= SmallestScreen.height() - Decoration.height())
        for (const QScrollArea *area : editor.findChildren<QScrollArea *>())
            QVERIFY(!area->isVisible()
                    || (!area->verticalScrollBar()->isVisible() && !area->horizontalScrollBar()->isVisible()));
    // Closes the dialog without taking anything over into the table.
    editor.reject();
}

QTEST_MAIN(NitSheetSizeTest)
#include "nitsheetsize_qtest.moc"
