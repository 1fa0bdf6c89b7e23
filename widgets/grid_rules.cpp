/*
 * Answers layout and search questions for the grid from plain numbers and strings; only the
 * incremental search keeps state between calls.
 */
#include "widgets/grid_rules.h"

namespace widgets {

TabAppendStep DecideTabAppend(int rowCount, int defaultRowHeight, int gridLineWidth,
                              int controlHeight, bool tooMuchRowsShown) {
  // With rowCount 4 and rows of 20 + 1 pixels, 5 * 21 = 105 are needed: a height of 105 fits, 104
  // overflows.
  const long long needed = (long long)(rowCount + 1) * (defaultRowHeight + gridLineWidth);
  if (needed > controlHeight) return {!tooMuchRowsShown, true};
  return {false, false};
}

int PickListHeight(int lineCount, int dropDownRows, int itemHeight) {
  const int rows = lineCount >= dropDownRows ? dropDownRows : lineCount;
  return rows * itemHeight + 4;
}

QPoint PickListPosition(QPoint editorTopLeft, int editorHeight, int listHeight, int screenHeight) {
  int y = editorTopLeft.y() + editorHeight;
  if (y + listHeight > screenHeight) y = editorTopLeft.y() - listHeight;
  return {editorTopLeft.x(), y};
}

const QString& IncrementalSearch::Feed(QChar c, std::int64_t nowMs) {
  if (!m_started || nowMs - m_lastMs > kResetMs) m_text.clear();
  m_started = true;
  // The time moves on even when a full text drops the character, so steady typing keeps the old
  // prefix.
  m_lastMs = nowMs;
  if (m_text.size() < kMaxLength) m_text.append(c);
  return m_text;
}

// An empty prefix matches the first line.
int FindPrefix(const QStringList& lines, const QString& prefix) {
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].startsWith(prefix, Qt::CaseInsensitive)) return i;
  return -1;
}

}  // namespace widgets
