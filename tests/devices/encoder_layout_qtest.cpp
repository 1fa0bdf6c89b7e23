#include "devices/encoder/hdencform.h"
#include "devices/encoder/ipoutputcontrols.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// The grid cell a widget stands in.
QPair<int, int> CellOf(QGridLayout *grid, QWidget *w)
{
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &col, &rowSpan, &colSpan);
    return {row, col};
}

IPOutputControls::Names Names()
{
    const auto n = [](const char *what) { return QString::fromLatin1(what); };
    return {n("protocol"), n("fecOffset"), n("fecNA"), n("igmp"), n("sourceIP"), n("sourceMask"),
            n("sourceGateway"), n("destIP"), n("sourcePort"), n("destPort")};
}

}  // namespace

class EncoderLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void pairsStandTwoARowInReadingOrder()
    {
        struct Case {
            int count;
            int firstRow;
        };
        for (const Case c : {Case{1, 0}, Case{4, 0}, Case{7, 2}}) {
            QWidget page;
            auto *grid = new QGridLayout(&page);
            QList<hdform::CaptionedControl> pairs;
            for (int i = 0; i < c.count; ++i)
                pairs.append({QString::number(i), new QLineEdit(&page)});
            const QList<QLabel *> labels = hdform::AddPairs(grid, pairs, c.firstRow);
            QCOMPARE(labels.size(), c.count);
            for (int i = 0; i < c.count; ++i) {
                const QPair<int, int> cell{c.firstRow + i / 2, (i % 2) * 2};
                QCOMPARE(labels[i]->text(), pairs[i].first);
                QCOMPARE(CellOf(grid, labels[i]), cell);
                QCOMPARE(CellOf(grid, pairs[i].second), qMakePair(cell.first, cell.second + 1));
            }
        }
    }

    // The keyboard walks an output's controls row by row, whatever order they
    // were made in (the controls are made protocol, FEC and IGMP first).
    void outputControlsTabInReadingOrder()
    {
        const IPOutputControls::Cells twoColumns = {
            {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {5, 0}}};
        QWidget page;
        auto *source = new QComboBox(&page);
        IPOutputControls controls(&page, Names(), {"UDP", "RTP"}, true);
        controls.layOut(new QGridLayout(&page), source, QStringLiteral("Source"), twoColumns);
        const QList<QWidget *> expected = {static_cast<QWidget *>(source),
                                           controls.protocol,
                                           controls.sourceIP,
                                           controls.sourceNetMask,
                                           controls.sourceGateway,
                                           controls.sourcePort,
                                           controls.destIP,
                                           controls.destPort,
                                           controls.fecOffset,
                                           controls.fecNA,
                                           controls.igmp};
        QList<QWidget *> chain;
        for (QWidget *w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain())
            chain << w;
        for (qsizetype i = 1; i < expected.size(); ++i)
            QVERIFY2(chain.indexOf(expected[i - 1]) < chain.indexOf(expected[i]), qPrintable(QString::number(i)));
    }
};

QTEST_MAIN(EncoderLayoutTest)
#include "encoder_layout_qtest.moc"
