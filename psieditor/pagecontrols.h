#pragma once

// Controls of the item editor's sheets and descriptor pages, made with the
// object names of their forms (tests and skins find them by these names).

#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/itemeditor.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QGridLayout;
class QTabWidget;
class QToolButton;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;
class TImpStringgrid;

namespace psieditor {

// A line edit of at most `maxLength` characters; typed keys pass the key
// filter of `keyMode` (none for KeyFilterKindNone).
QLineEdit *NamedEdit(QWidget *parent, const char *name, int maxLength, qint16 keyMode = KeyFilterKindNone,
                     const QString &text = {});
// A drop-down list with `item` selected.
QComboBox *NamedList(QWidget *parent, const char *name, const QStringList &items, int item = 0);
// A memo of at most `maxChars` characters; typed keys as NamedEdit.
QPlainTextEdit *NamedMemo(QWidget *parent, const char *name, int maxChars, qint16 keyMode = KeyFilterKindNone);
// The memo's characters as they stand, lines ended by '\n': unlike
// toPlainText(), a no-break space (a stored 0xA0 byte) stays one.
QString MemoCharacters(const QPlainTextEdit *memo);
// Shows a stored text in a memo and remembers it with what the memo shows of
// it (the memo keeps its own line ends). A page calls this for every memo it
// fills from a stored item.
void ShowLoadedMemoText(QPlainTextEdit *memo, const QString &stored);
// What a memo hands its codec: the stored text, whole, while the memo still
// shows it as loaded; else the memo's text without its leading and trailing
// blanks.
QString MemoText(const QPlainTextEdit *memo);
// What the operator can change under `root`: edit and memo texts, list
// items, checked buttons, grid cells. The same state twice means nothing was
// edited in between.
QStringList ControlsState(const QWidget *root);
// Gives a hex memo's text a leading "0" when it holds an odd count of digits.
void PadHexMemo(QPlainTextEdit *memo);
// Pads the memo so whenever it loses the focus.
void PadHexMemoOnLeave(QPlainTextEdit *memo);
QLabel *NamedLabel(QWidget *parent, const char *name, const QString &caption);
QRadioButton *NamedRadio(QWidget *parent, const char *name, const QString &caption);
// An entry grid: `titles` as its centred column captions, a title row and
// one entry row.
TImpStringgrid *NewEntryGrid(QWidget *parent, const char *name, const QStringList &titles);
// `width`, or more when the column's centred title needs more: a narrower
// column cuts the title at both ends.
int TitleFittingWidth(TImpStringgrid &grid, int column, int width);
// The Add and Delete buttons under an entry grid, right-aligned in a row.
struct GridButtons {
    QHBoxLayout *row = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
};
GridButtons NewGridButtons(QWidget *parent, const QString &addCaption, const QString &addName,
                           const QString &deleteName);
// Runs a grid encoder over the grid's cells; a refusal that blames a cell
// has that cell framed.
using GridEncoder = std::function<PageVerdict(GridCells &cells, GridCellMark *mark)>;
PageVerdict EncodeGrid(TImpStringgrid *grid, const GridEncoder &encode);
// Gives a grid column a pick list of `items`.
void SetPickList(TImpStringgrid *grid, int col, const QStringList &items);

// The tabs of a page control as button-style tabs of one width in several
// rows (the control's own tab bar hidden): a tab for every page the control
// shows, the current page's tab checked. The width is `tabWidth`, or the
// longest caption's where that is wider.
class TabRows : public QWidget {
public:
    TabRows(QTabWidget *pages, int tabWidth, int perRow, QWidget *parent);
    // Follows the page control: shown, enabled and current pages, and the
    // tabs' text colours.
    void sync();
    QToolButton *tab(int index) const { return m_tabs[std::size_t(index)]; }

private:
    QTabWidget *m_pages;
    int m_perRow;
    QGridLayout *m_rows;
    std::vector<QToolButton *> m_tabs;
};

} // namespace psieditor
