/*
 * Refuses a name at its first UTF-16 unit above 0xFF; an empty name passes.
 */
#include "devices/common/namechars.h"

#include "psieditor/editortexts.h"

namespace devcommon {

QString NameCharsRefusal(const QString &text, const QString &caption)
{
    for (const QChar ch : text)
        if (ch.unicode() > 0xFF)
            return caption + psieditor::texts::NotLatin1Tail;
    return {};
}

} // namespace devcommon
