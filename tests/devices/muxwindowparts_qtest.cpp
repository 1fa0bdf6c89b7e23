#include "devices/mux/muxcommontexts.h"
#include "devices/mux/muxwindowparts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The grid cell a widget stands in.
QPair<int, int> CellOf(QGridLayout *grid, QWidget *w)
{
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &col, &rowSpan, &colSpan);
    return {row, col};
}

QString LabelAt(QGridLayout *grid, int row, int col)
{
    QLayoutItem *item = grid->itemAtPosition(row, col);
    auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

class MuxWindowPartsTest : public QObject {
    Q_OBJECT

private slots:
    // The new multiplexer puts the names side by side, the old one under
    // each other; each field stands right of its label.
    void programPanelFieldsStandByTheirLabels()
    {
        namespace P = MuxProgramTexts;
        struct Case {
            bool namesInFirstRow;
            QPair<int, int> serviceName, provider, inputPort, serviceType;
        };
        for (const Case &c : {Case{true, {0, 0}, {0, 2}, {1, 0}, {1, 2}}, Case{false, {0, 0}, {1, 0}, {0, 2}, {1, 2}}}) {
            QWidget page;
            mux::ProgramSheetControls sheet;
            sheet.programPanel = new QWidget(&page);
            auto *grid = new QGridLayout(sheet.programPanel);
            mux::FillProgramPanelFields(sheet);
            mux::LayOutProgramPanelFields(grid, sheet, c.namesInFirstRow);

            const std::pair<QWidget *, QPair<int, int>> fields[] = {
                {sheet.serviceName, c.serviceName}, {sheet.provider, c.provider},
                {sheet.inputPort, c.inputPort},     {sheet.serviceType, c.serviceType}};
            const QString labels[] = {P::ServiceNameLabel, P::ServiceProviderLabel, P::InputPortLabel,
                                      P::ServiceTypeLabel};
            for (std::size_t i = 0; i < std::size(fields); ++i) {
                const auto [field, labelCell] = fields[i];
                QCOMPARE(LabelAt(grid, labelCell.first, labelCell.second), labels[i]);
                QCOMPARE(CellOf(grid, field), qMakePair(labelCell.first, labelCell.second + 1));
            }
            QCOMPARE(sheet.serviceName->maxLength(), 40);
            QCOMPARE(sheet.provider->maxLength(), 40);
            QVERIFY(!sheet.inputPort->isEnabled());
            QCOMPARE(sheet.serviceType->count(), 15);
        }
    }

    // The row goes below what the page holds; its buttons keep their order
    // after the stretch that pushes them to the right.
    void buttonRowStandsAtTheRightBelowThePage()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *content = new QLabel(&page);
        layout->addWidget(content);
        auto *first = new QPushButton(&page);
        auto *second = new QPushButton(&page);
        mux::AddButtonRow(layout, {first, second});

        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->itemAt(0)->widget(), content);
        auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(1)->layout());
        QVERIFY(row);
        QCOMPARE(row->count(), 3);
        QVERIFY(row->itemAt(0)->spacerItem());
        QCOMPARE(row->stretch(0), 1);
        QCOMPARE(row->itemAt(1)->widget(), first);
        QCOMPARE(row->itemAt(2)->widget(), second);
    }
};

QTEST_MAIN(MuxWindowPartsTest)
#include "muxwindowparts_qtest.moc"
