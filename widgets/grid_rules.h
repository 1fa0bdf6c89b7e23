#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>

// Rules of the typed-column grid and its drop-down list, free of any widget.
namespace widgets {

// What a Tab append does about the rows that no longer fit: the overflow event
// fires on the first append that overflows, and again only after an append at
// which the rows fit once more.
struct TabAppendStep {
  bool fireTooMuchRows = false;
  bool tooMuchRowsShown = false;  // the flag after this append
};
TabAppendStep DecideTabAppend(int rowCount, int defaultRowHeight, int gridLineWidth,
                              int controlHeight, bool tooMuchRowsShown);

// Height of the open list: DropDownRows lines when there are at least that
// many, else one per line, plus 4 pixels of frame.
int PickListHeight(int lineCount, int dropDownRows, int itemHeight);

// Top-left of the open list: below the editor, or above it when it would run
// past the bottom of the screen.
QPoint PickListPosition(QPoint editorTopLeft, int editorHeight, int listHeight, int screenHeight);

// Type-ahead search of the drop-down list: characters typed within 2 s of each
// other build one prefix of at most 32 characters.
class IncrementalSearch {
 public:
  static constexpr std::int64_t kResetMs = 2000;
  static constexpr int kMaxLength = 32;

  // Adds a typed character at time nowMs and returns the prefix to look for.
  const QString& Feed(QChar c, std::int64_t nowMs);
  void Clear() { m_text.clear(); }
  const QString& Text() const { return m_text; }

 private:
  QString m_text;
  std::int64_t m_lastMs = 0;
  bool m_started = false;
};

// First line that begins with prefix (ignoring case, as the list box does), or -1.
int FindPrefix(const QStringList& lines, const QString& prefix);

}  // namespace widgets
