// Messages and captions of the shared form utilities.
#pragma once

#include <QString>

namespace FormText {
inline const QString InvalidHex = QStringLiteral("Invalid Hex String!:");
inline const QString TooLong = QStringLiteral("Too Long String!:");
inline const QString ExpandAll = QStringLiteral("Expand All Nodes");
inline const QString ExpandChildren = QStringLiteral("Expand ChildNodes");
inline const QString CollapseAll = QStringLiteral("Collaps All Nodes");
}  // namespace FormText
