#pragma once

#include "core/messages/mainmessages.h"
#include "tests/devices/muxtestsupport.h"

#include <QString>

namespace muxsteps {

// The operator of a step sequence: OK to a notice, Yes to a step's
// confirmation, `retry` to a failed Set's question.
class Sink : public RecordingSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        const QString text = ComposeMessageText(r);
        shown << text;
        if (r.Buttons == 2)
            return ResultOk;
        return text.contains(QStringLiteral("Confirm")) && !text.contains(QStringLiteral("Retry")) ? ResultYes : retry;
    }
    void refreshNode(TDevicenode *) override { refreshed = true; }
    int retry = ResultYes;
    bool refreshed = false;
};

}  // namespace muxsteps
