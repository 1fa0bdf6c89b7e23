/*
 * Builds the named widgets that the editor pages are put together from, and reads back what the
 * operator did with them. ShowLoadedMemoText leaves a stored text and its shown form on the memo
 * as dynamic properties, and MemoText compares against them to hand an untouched text back whole.
 * ControlsState flattens a widget tree into strings, so two snapshots can be compared. TabRows
 * stands in for the hidden tab bar of a QTabWidget: a click goes to the page control, whose page
 * change comes back through sync.
 */
#include "psieditor/pagecontrols.h"
#include "core/windows/typinglimit.h"

#include "psieditor/descriptorbytes.h"
#include "psieditor/editortexts.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace psieditor {

namespace {

void FilterKeys(QObject *control, qint16 keyMode)
{
    if (keyMode != KeyFilterKindNone)
        EditKeyFilter::install(control, keyMode);
}

// Pads its memo when the memo loses the focus.
class PadOnLeave : public QObject {
public:
    // The memo is also the parent, so the filter is deleted with it and no caller has to keep a
    // pointer.
    explicit PadOnLeave(QPlainTextEdit *memo) : QObject(memo), m_memo(memo) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_memo && event->type() == QEvent::FocusOut)
            PadHexMemo(m_memo);
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit *m_memo;
};

const char *const LoadedTextProperty = "loadedText";
const char *const LoadedShownProperty = "loadedShown";

} // namespace

void ShowLoadedMemoText(QPlainTextEdit *memo, const QString &stored)
{
    memo->setPlainText(stored);
    memo->setProperty(LoadedTextProperty, stored);
    // Read back only after setPlainText, since the document turns line ends into its own: a stored
    // "A\r\nB" of four characters is shown as the three of "A\nB".
    memo->setProperty(LoadedShownProperty, MemoCharacters(memo));
}

QString MemoCharacters(const QPlainTextEdit *memo)
{
    // The raw text ends paragraphs with U+2029 and soft lines with U+2028; each is swapped for one
    // '\n', so length and positions stay the same.
    QString text = memo->document()->toRawText();
    for (QChar &c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return text;
}

QString MemoText(const QPlainTextEdit *memo)
{
    const QString shown = MemoCharacters(memo);
    const QVariant loadedShown = memo->property(LoadedShownProperty);
    // Loaded as " AB" and left alone, the memo gives " AB"; edited to " ABC" it gives "ABC". A
    // change typed and taken back counts as unedited, because only the characters are compared.
    if (loadedShown.isValid() && loadedShown.toString() == shown)
        return memo->property(LoadedTextProperty).toString();
    return TrimBlanks(shown);
}

namespace {

// One control's part of ControlsState; nothing for a control the operator cannot change.
std::optional<QStringList> ControlState(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return QStringList{edit->text()};
    // A memo's characters, not its shown text: a no-break space typed as a
    // blank, or back, is an edit.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return QStringList{MemoCharacters(memo)};
    if (const auto *list = qobject_cast<const QComboBox *>(w))
        return QStringList{QString::number(list->currentIndex())};
    if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && button->isCheckable())
        return QStringList{QString::number(button->isChecked())};
    if (const auto *grid = qobject_cast<const TImpStringgrid *>(w)) {
        // The row count goes first, then the cells from row 1 on, as row 0 holds the titles: three
        // rows of two columns give 1 + 2 * 2 = 5 strings.
        QStringList cells{QString::number(grid->RowCount())};
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                cells << grid->Cells(c, r);
        return cells;
    }
    return std::nullopt;
}

// Whether `w` sits inside a grid (a cell editor): the grid's cells tell its state.
bool InsideGrid(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const TImpStringgrid *>(p))
            return true;
    return false;
}

} // namespace

QStringList ControlsState(const QWidget *root)
{
    QStringList state;
    for (const QWidget *w : root->findChildren<QWidget *>())
        if (const std::optional<QStringList> part = ControlState(w); part && !InsideGrid(w, root))
            state << w->objectName() << *part;
    return state;
}

void PadHexMemo(QPlainTextEdit *memo)
{
    const QString padded = PadOddHex(memo->toPlainText());
    // setPlainText drops the undo history and resets the cursor, so it runs only when padding
    // changes more than the outer blanks.
    if (padded != memo->toPlainText().trimmed())
        memo->setPlainText(padded);
}

void PadHexMemoOnLeave(QPlainTextEdit *memo) { memo->installEventFilter(new PadOnLeave(memo)); }

QLineEdit *NamedEdit(QWidget *parent, const char *name, int maxLength, qint16 keyMode, const QString &text)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    LimitTyping(edit, maxLength);
    FilterKeys(edit, keyMode);
    return edit;
}

QComboBox *NamedList(QWidget *parent, const char *name, const QStringList &items, int item)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->addItems(items);
    // Set after addItems: on a list still empty the index would select nothing.
    list->setCurrentIndex(item);
    return list;
}

QPlainTextEdit *NamedMemo(QWidget *parent, const char *name, int maxChars, qint16 keyMode)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    FilterKeys(memo, keyMode);
    LimitMemoLength(memo, maxChars);
    return memo;
}

QLabel *NamedLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QRadioButton *NamedRadio(QWidget *parent, const char *name, const QString &caption)
{
    auto *radio = new QRadioButton(caption, parent);
    radio->setObjectName(QLatin1String(name));
    return radio;
}

TImpStringgrid *NewEntryGrid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *grid = new TImpStringgrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->SetColCount(static_cast<int>(titles.size()));
    grid->SetRowCount(2);
    for (int c = 0; c < titles.size(); ++c) {
        TImpColumn *column = grid->Columns()[c];
        column->Title()->SetCaption(titles[c]);
        column->Title()->SetAlignment(taCenter);
        column->SetAlignment(taCenter);
    }
    return grid;
}

int TitleFittingWidth(TImpStringgrid &grid, int column, int width)
{
    const TImpColumnTitle *title = grid.Columns()[column]->Title();
    const int margin = 8; // the title cell's inset and raised edge on both sides
    // With a title 70 pixels wide, 70 + 8 = 78 wins over a `width` of 60; with one of 40 the 60
    // stays.
    return std::max(width, QFontMetrics(title->Font()).horizontalAdvance(title->GetCaption()) + margin);
}

GridButtons NewGridButtons(QWidget *parent, const QString &addCaption, const QString &addName,
                           const QString &deleteName)
{
    GridButtons b;
    b.add = new QPushButton(addCaption, parent);
    b.add->setObjectName(addName);
    b.remove = new QPushButton(texts::OpDelete, parent);
    b.remove->setObjectName(deleteName);
    // The row has no parent, so the caller must add it to a layout; the buttons already belong to
    // `parent`.
    b.row = new QHBoxLayout;
    b.row->addStretch();
    b.row->addWidget(b.add);
    b.row->addWidget(b.remove);
    return b;
}

PageVerdict EncodeGrid(TImpStringgrid *grid, const GridEncoder &encode)
{
    ImpGridCells cells(*grid);
    GridCellMark mark;
    const PageVerdict verdict = encode(cells, &mark);
    // A verdict that tests true is a refusal; a negative mark.row means that it blames no cell.
    if (verdict && mark.row >= 0)
        MarkGridCell(grid, mark.col, mark.row, mark.color);
    return verdict;
}

void SetPickList(TImpStringgrid *grid, int col, const QStringList &items)
{
    TImpColumn *column = grid->Columns()[col];
    column->GetPickList() = items;
    column->SetButtonStyle(cbsPicklist);
}

// `pages` is not owned and must be alive whenever sync runs. The tabs are made once, for the pages
// present now, so pages have to be added before; `perRow` must be at least 1, since sync divides
// by it.
TabRows::TabRows(QTabWidget *pages, int tabWidth, int perRow, QWidget *parent)
    : QWidget(parent), m_pages(pages), m_perRow(perRow)
{
    setObjectName(pages->objectName() + QStringLiteral("Tabs"));
    pages->tabBar()->hide();
    m_rows = new QGridLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < pages->count(); ++i) {
        auto *tab = new QToolButton(this);
        tab->setText(pages->tabText(i));
        tab->setCheckable(true);
        // The button's id is the page index, which lets idClicked drive setCurrentIndex without a
        // lookup.
        group->addButton(tab, i);
        m_tabs.push_back(tab);
    }
    // One width for all, wide enough for the longest caption: a tool button
    // cuts a caption wider than itself at both ends.
    for (QToolButton *tab : m_tabs)
        tabWidth = std::max(tabWidth, tab->sizeHint().width());
    for (QToolButton *tab : m_tabs)
        tab->setFixedWidth(tabWidth);
    m_rows->setColumnStretch(perRow, 1); // the rows start at the left
    connect(group, &QButtonGroup::idClicked, pages, &QTabWidget::setCurrentIndex);
    // setChecked in sync does not emit idClicked, so a click cannot loop back here.
    connect(pages, &QTabWidget::currentChanged, this, &TabRows::sync);
    sync();
}

// Of the page control's signals only currentChanged leads here; after showing, hiding, enabling or
// recolouring a page, the owner has to call this.
void TabRows::sync()
{
    setEnabled(m_pages->isEnabled());
    int at = 0;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        QToolButton *tab = m_tabs[i];
        // Each tab is taken out and placed again, so hidden pages leave no gap: with perRow 4 and
        // page 1 of six hidden, page 5 gets at = 4 and lands in row 1, column 0.
        m_rows->removeWidget(tab);
        const bool shown = m_pages->isTabVisible(int(i));
        tab->setVisible(shown);
        tab->setEnabled(m_pages->isTabEnabled(int(i)));
        // The group is exclusive, so unchecking the checked tab has no effect on its own; checking
        // the current page's tab is what clears the old one.
        tab->setChecked(int(i) == m_pages->currentIndex());
        QPalette colours = tab->palette();
        const QColor text = m_pages->tabBar()->tabTextColor(int(i));
        // The default comes from a fresh palette, because the tab's own may still hold a colour
        // from an earlier call.
        colours.setColor(QPalette::ButtonText, text.isValid() ? text : QPalette().color(QPalette::ButtonText));
        tab->setPalette(colours);
        if (shown) {
            m_rows->addWidget(tab, at / m_perRow, at % m_perRow);
            ++at;
        }
    }
}

} // namespace psieditor
