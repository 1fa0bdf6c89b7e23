// Messages and status words of the operation slots.
#pragma once

#include "core/messages/sharedtexts.h"

#include <QString>

namespace SlotText {
inline const QString TooManyOperations =
    QStringLiteral("Too many operations, please wait till last operation is completed!");
inline const QString IPForbidden = QStringLiteral("IP Forbidden");
inline const QString CannotStop = QStringLiteral("Can not Stop Current Operation!");
inline const QString All = QStringLiteral("All");
}  // namespace SlotText
