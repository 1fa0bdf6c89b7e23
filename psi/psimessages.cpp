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
        std::lock_guard lock(sinkMutex);
        sink = sinkRef();
    }
    if (sink)
        sink(message);
}

} // namespace psi
