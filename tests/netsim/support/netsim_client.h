// Loads the built libnetdll.so from the test program's own folder and calls
// its exports by name, as the console does.
#ifndef TESTS_NETSIM_CLIENT_H
#define TESTS_NETSIM_CLIENT_H

#include "netsim/netdll_abi.h"
#include "netsim/netsim_control.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netsimtest {

NetShortString shortString(const std::string &text);
std::string text(const NetText &t);

class NetSimLibrary {
public:
    static NetSimLibrary &get();

    // ParamOperation with an optional index cell.
    bool call(const std::string &op, const std::string &block, const std::string &ip, void *buffer, int32_t *size,
              int32_t *index = nullptr);
    bool set(const std::string &ip, const std::string &block, const QByteArray &bytes, int32_t *index = nullptr);
    // Load into a buffer of `capacity` bytes; returns the bytes the library
    // reported (cut to the capacity), or no value on failure.
    std::optional<QByteArray> load(const std::string &ip, const std::string &block, int32_t capacity,
                                   int32_t *index = nullptr, int32_t *sizeOut = nullptr);
    const NetDeviceRecord *remote(const std::string &ip);
    std::vector<NetDeviceRecord> listen(int32_t mode, bool *gotList = nullptr);
    int32_t control(const std::string &json, std::string *reply = nullptr);
    std::vector<std::string> journal();

    NetParamOperationFn paramOperation = nullptr;
    NetRemoteUDPFn remoteUdp = nullptr;
    NetUDPListenFn udpListen = nullptr;
    NetSimControlFn netSimControl = nullptr;

private:
    NetSimLibrary();
};

// Every test starts from a fresh simulation with its own state folder; a
// test that wants its own devices writes a config before calling reset().
class NetSimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void useConfig(const std::string &json);
    void reset(bool wipeState);
    QString path(const QString &name) const { return dir_->filePath(name); }

    NetSimLibrary &lib = NetSimLibrary::get();
    std::unique_ptr<QTemporaryDir> dir_;
};

// Addresses of the built-in head end.
inline const std::string kMuxIp = "192.168.10.11";
inline const std::string kNewMuxIp = "192.168.10.12";
inline const std::string kScrIp = "192.168.10.13";
inline const std::string kIPScrIp = "192.168.10.14";
inline const std::string kQamIp = "192.168.10.15";
inline const std::string kEncIp = "192.168.10.16";
inline const std::string kHDEncIp = "192.168.10.17";
inline const std::string kHDEnc4Ip = "192.168.10.18";
inline const std::string kMultiEncIp = "192.168.10.19";
inline const std::string kVekIp = "192.168.10.20";
inline const std::string kMuxScrIp = "192.168.10.21";
inline const std::string kIPEncMuxIp = "192.168.10.22";
inline const std::string kIPEncIp = "192.168.10.23";
inline const std::string kQpskIp = "192.168.10.24";

} // namespace netsimtest

#endif
