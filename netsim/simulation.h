// The simulated head end behind the library's exports: devices, their
// stored blocks, discovery answers, injected failures and the call journal.
// One mutex guards everything; the console calls in from several threads.
#ifndef NETSIM_SIMULATION_H
#define NETSIM_SIMULATION_H

#include "netsim/netdll_abi.h"
#include "netsim/sim_catalog.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace netsim {

struct Device {
    DeviceConfig config;
    BlockStore blocks;
    std::optional<BlockStore> snapshot;   // "SaveDefault"
    bool withdrawn = false;               // dropped from a live-edited config: answers nothing
};

struct FailureRule {
    std::string ip;
    std::string op;      // empty: any
    std::string block;   // empty: any
    int remaining = 0;
    int skip = 0;        // matching calls that pass before the first that fails
    bool answerLost = false; // the device does what was asked, but the call still fails
};

// The arguments of one ParamOperation call, as plain values.
struct ParamCall {
    std::string op;
    std::string block;
    std::string ip;
    void *buffer = nullptr;
    int32_t *size = nullptr;
    int32_t *index = nullptr;
};

class Simulation {
public:
    static Simulation &instance();
    // Frees the head end; only with no call under way.
    static void destroyInstance();

    bool paramOperation(const ParamCall &call);
    const NetDeviceRecord *remoteUdp(const std::string &ip);
    const NetDeviceRecord *udpListen(int32_t mode, bool stop, int32_t *count);
    bool online(const std::string &ip);
    int32_t control(const char *json, char *reply, int32_t replyCapacity);

private:
    Simulation() = default;
    void ensureStarted();
    void start();
    std::vector<DeviceConfig> readConfig(bool atStart);
    void watchConfig();
    void applyConfigChanges(const std::vector<DeviceConfig> &configs);
    Device *findSerial(const std::string &sn);
    void addDevice(const DeviceConfig &config);
    bool dispatch(const ParamCall &call, Device &device);
    bool load(const ParamCall &call, Device &device, const ResolvedBlock &block);
    bool set(const ParamCall &call, Device &device, const ResolvedBlock &block);
    bool loadProgHead(const ParamCall &call, Device &device, const std::string &blockName);
    bool setProgHead(const ParamCall &call, Device &device, const std::string &blockName);
    bool sendFile(const ParamCall &call, Device &device);
    const FailureRule *takeFailure(const ParamCall &call);
    void journal(const ParamCall &call, int32_t sizeIn, int32_t indexIn, bool ok);
    void persist(const Device &device);
    void restore(Device &device);
    QString stateFile(const Device &device) const;
    Device *find(const std::string &ip);
    void index(Device &device);
    void rebuildIndexes();
    void queueChange(const Device &device);
    void unqueueChange(const std::string &sn);
    bool waitForDiscoveryDelay(std::unique_lock<std::mutex> &lock);
    void fillRecord(NetDeviceRecord &record, const Device &device) const;
    int32_t reply(const std::string &text, char *out, int32_t capacity) const;
    std::optional<std::string> runControl(const QJsonObject &command);

    std::mutex mutex_;
    bool started_ = false;
    std::deque<Device> devices_;
    std::vector<FailureRule> failures_;
    std::vector<std::string> journal_;
    // Devices by address and by serial number, in the order of devices_.
    std::unordered_map<std::string, std::vector<Device *>> byIp_;
    std::unordered_map<std::string, std::vector<Device *>> bySerial_;
    // Serial numbers changed since the last pass, in order; a serial number
    // counts while it is in the set.
    std::vector<std::string> changedSerials_;
    std::unordered_set<std::string> changedSet_;
    // Test control: every discovery call first waits this long (< 0: until a
    // stop request), without holding the mutex.
    int discoveryDelayMs_ = 0;
    // Test control: every RemoteUDP call first waits this long, without holding the mutex.
    int remoteDelayMs_ = 0;
    std::uint64_t stopRequests_ = 0;
    std::condition_variable stopWake_;
    QString stateDir_;
    QString journalFile_;
    // The NETSIM_CONFIG file as last read, watched by the discovery calls.
    QString configPath_;
    std::vector<DeviceConfig> fileConfigs_;
    QDateTime configTime_;
    qint64 configSize_ = -1;
    std::chrono::steady_clock::time_point lastConfigCheck_{};
    // Answers stay valid until the next call of the same kind; RemoteUDP
    // answers stay valid for the library's lifetime (one record per address),
    // because a discovery pass keeps several of them before it merges.
    std::vector<NetDeviceRecord> listBuffers_[2];
    int nextListBuffer_ = 0;
    std::deque<std::pair<std::string, std::unique_ptr<NetDeviceRecord>>> remoteRecords_;
};

} // namespace netsim

#endif
