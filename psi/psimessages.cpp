/*
 * Holds the one message sink shared by the whole process, guarded by a mutex, and words the
 * refusal messages.
 */
#include "psi/psimessages.h"

#include <mutex>

namespace psi {

namespace {
std::mutex sinkMutex;
MessageSink &sinkRef()
{
    static MessageSink sink;
    return sink;
}
} // namespace

MessageSink setMessageSink(MessageSink sink)
{
    std::lock_guard lock(sinkMutex);
    MessageSink previous = std::move(sinkRef());
    sinkRef() = std::move(sink);
    return previous;
}

void showMessage(const Message &message)
{
    MessageSink sink;
    {
        // The lock covers only the copy: a sink that itself calls showMessage or setMessageSink
        // would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(sinkMutex);
        sink = sinkRef();
    }
    if (sink)
        sink(message);
}

Message RefusalMessage(const TableRefusal &refusal)
{
    QString text = QString::fromLatin1(refusal.caDescriptor ? texts::CannotAddCADescriptor : texts::CannotBuildSection);
    if (refusal.programNumber)
        text += QLatin1String(texts::OfProgram) + QString::number(*refusal.programNumber);
    return {MessageStyle::Information, refusal.table, text};
}

} // namespace psi
