#pragma once

#include "psi/psimessages.h"

#include <vector>

namespace psitest {

// Collects the messages shown while it lives.
class MessageLog {
public:
    std::vector<psi::Message> messages;

private:
    psi::ScopedMessageSink sink_{[this](const psi::Message &m) { messages.push_back(m); }};
};

} // namespace psitest
