#pragma once

// A main-window sink that keeps every message box request and answers OK.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/modaltest.h"

#include <vector>

namespace psieditortest {

struct RecordingSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        ClosedBoxTexts() << r.Text;
        return ResultOk;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

} // namespace psieditortest
