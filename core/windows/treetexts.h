// Captions and messages of the device tree's events and menus.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QString>

namespace TreeText {
inline const QString NoSelection = QStringLiteral("NoSelectDevNode");
inline const QString NameTooLong = QStringLiteral("Name Exceed Length Limit:100");
// The device list file has no quoting and holds 8-bit characters, so these
// characters cannot be stored.
inline const QString NameBadChar =
    QStringLiteral("Name Cannot Contain Comma, Line Break Or Non-Latin-1 Character");
inline const QString SortNameUp = QStringLiteral("Sort By Device Name(Up)");
inline const QString SortNameDown = QStringLiteral("Sort By Device Name(Down)");
inline const QString SortIPUp = QStringLiteral("Sort By Device IP(Up)");
inline const QString SortIPDown = QStringLiteral("Sort By Device IP(Down)");
inline const QString Remote = QStringLiteral("Remote");
inline const QString MuxScr = QStringLiteral("MuxScr");
inline const QString PsiFileMinVersion = QStringLiteral("1.3.0");
}  // namespace TreeText
