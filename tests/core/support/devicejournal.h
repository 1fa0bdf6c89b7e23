// Fixture for the device-operation tests: the built stand-in library with its
// own state folder and journal, and a main-window sink that records progress
// and questions and answers them from a queue (No when the queue is empty).
#pragma once

#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"
#include "core/operations/operationargs.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class RecordingSink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &request) override;
    void showProgress(const TProgressReport &report) override { progress.append(report); }
    void refreshNode(TDevicenode *) override { ++refreshes; }
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    QStringList statuses() const;
    QList<double> fractions() const;

    QList<TProgressReport> progress;
    QList<TMessageBoxRequest> messages;
    QList<int> answers;  // taken in order; No when empty
    int refreshes = 0;
};

TDevicenode SimNode(const QString &typeKey);

class DeviceJournalTest : public ::testing::Test {
public:
    static TDevicenode Node(const QString &typeKey) { return SimNode(typeKey); }

protected:
    void SetUp() override;
    void TearDown() override;

    // One JSON command to the stand-in's control export; -1 on a refused command.
    int control(const QString &json, QString *reply = nullptr);
    void failNext(const QString &ip, const QString &op, const QString &block, int count = 1);
    void addDevice(const QString &json);
    // The calls made since the last clear, "op block sizeIn index" per line
    // ("-" for a cell not passed), and with the result appended when asked.
    QStringList calls(bool withResult = false) const;
    void clearJournal();

    RecordingSink sink;
    int listenRestarts = 0;
    std::unique_ptr<QTemporaryDir> dir;
};

// Built-in head end addresses, and a node of it by type key (address,
// versions and capability as the stand-in has them).
QString SimIp(const QString &typeKey);
TDevicenode SimNode(const QString &typeKey);
