#pragma once

// GoogleTest fixture whose tests run with a RecordingSink as the main window.

#include "tests/psieditor/support/recordingsink.h"

#include <gtest/gtest.h>

namespace psieditortest {

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    void TearDown() override { SetMainWindowSink(nullptr); }
    RecordingSink sink;
};

} // namespace psieditortest
