/*
 * Checks the pieces multiplexer windows are built from without opening such a window: the program
 * panel's fields, the button row and the messages for refused additions. The layout tests build a
 * bare page, let the mux functions fill it and read back grid cells or widget geometry. The
 * refusal test fills an AssignReport by hand, installs a recording sink as the main window and
 * compares the texts it received. Each test makes its own widgets or sink, so none depends on
 * another having run.
 */
#include "core/windows/typinglimit.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/outputassignment.h"
#include "core/messages/mainmessages.h"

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
    // Starting at -1 keeps a widget the grid does not hold from passing as one in cell 0, 0.
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &col, &rowSpan, &colSpan);
    return {row, col};
}

// Gives the label's text, or an empty string for an empty cell or another kind of widget, so a
// misplaced label fails the comparison instead of crashing.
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
        // The pairs are label cells as row and column. The provider's label moves from {0, 2} to
        // {1, 0} between the two layouts, so its field is expected at {0, 3} and then at {1, 1}.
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
            QCOMPARE(TypingLimit(sheet.serviceName), 40);
            QCOMPARE(TypingLimit(sheet.provider), 40);
            QVERIFY(!sheet.inputPort->isEnabled());
            QCOMPARE(sheet.serviceType->count(), 15);
        }
    }

    // The row stands below what the page holds, its buttons in their order
    // and pushed to the right edge, whatever the page's width.
    void buttonRowStandsAtTheRightBelowThePage()
    {
        for (const int width : {300, 900}) {
            QWidget page;
            auto *layout = new QVBoxLayout(&page);
            auto *content = new QLabel(QStringLiteral("content"), &page);
            layout->addWidget(content);
            auto *first = new QPushButton(QStringLiteral("First"), &page);
            auto *second = new QPushButton(QStringLiteral("Second"), &page);
            mux::AddButtonRow(layout, {first, second});
            page.resize(width, 200);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));

            QVERIFY(first->geometry().top() >= content->geometry().bottom());
            QCOMPARE(second->geometry().top(), first->geometry().top());
            QVERIFY(first->geometry().right() < second->geometry().left());
            // QRect::right() is the last column inside the rectangle, hence the - 1: on a page 300
            // wide the last column is 299, and a button ending at 288 leaves a margin of 11.
            const int rightMargin = page.width() - 1 - second->geometry().right();
            QVERIFY2(rightMargin <= layout->contentsMargins().right(), qPrintable(QString::number(rightMargin)));
            // Rules out buttons stretched over the row: the first must start beyond column 100 at
            // width 300 and beyond 300 at width 900.
            QVERIFY(first->geometry().left() > page.width() / 3);
        }
    }

    // What an "Add" could not do is told, one message per kind of refusal.
    void addRefusalsAreTold()
    {
        struct Sink : MainWindowSink {
            int showMessageBox(const TMessageBoxRequest &r) override
            {
                // Title and text are joined so one comparison covers both; an empty title shows as
                // a leading bar.
                shown << r.Title + QLatin1Char('|') + r.Text;
                return ResultOk;
            }
            void showProgress(const TProgressReport &) override {}
            void refreshNode(TDevicenode *) override {}
            void addLogRecord(const LogRecordVariant &, quint8) override {}
            QStringList shown;
        };
        struct Case {
            int refusedFull, refusedEmmFull;
            bool refusedCat;
            std::vector<mux::EmmConflict> emmConflicts;
            QStringList shown;
        };
        // An EMM PID left out names the table it met on port 1's output.
        const Case cases[] = {
            {0, 0, false, {}, {}},
            {2, 0, false, {}, {QStringLiteral("Program|Exceed MaxItem Limit 80")}},
            {0, 1, false, {}, {QStringLiteral("|Exceed MaxItem Limit 50")}},
            {0, 0, true, {}, {QStringLiteral("CAT|Can not Add CA Descriptor")}},
            {0, 0, false, {{1, 16}}, {QStringLiteral("EMM PID 16, NIT PID 16|Conflict With Other PID!")}},
            {0, 0, false, {{1, 17}, {0, 17}},
             {QStringLiteral("EMM PID 17, SDT PID 17|Conflict With Other PID!"),
              QStringLiteral("EMM PID 17|Conflict With Other PID!")}},
        };
        mux::CaPidOwners owners;
        // Port index 0 has just its first flag set, index 1 all three. That is why EMM PID 17
        // names the SDT on port index 1 but no table on index 0, although both conflicts carry the
        // same PID.
        owners.carriesByPort = {{true, false, false}, {true, true, true}};
        const mux::OutputTSTable outputs[] = {mux::OutputTSTable(1), mux::OutputTSTable(2)};
        for (const Case &c : cases) {
            Sink sink;
            SetMainWindowSink(&sink);
            mux::AssignReport report;
            report.refusedFull = c.refusedFull;
            report.refusedEmmFull = c.refusedEmmFull;
            report.refusedCat = c.refusedCat;
            report.emmConflicts = c.emmConflicts;
            mux::TellAddRefusals(report, [&](int port) -> const mux::OutputTableImage & { return outputs[port]; },
                                 owners);
            // The sink lives for one round of the loop and QCOMPARE returns from the test on a
            // mismatch, so it is uninstalled before the comparison; otherwise the main-window
            // pointer could outlive it.
            SetMainWindowSink(nullptr);
            QCOMPARE(sink.shown, c.shown);
        }
    }
};

QTEST_MAIN(MuxWindowPartsTest)
#include "muxwindowparts_qtest.moc"
