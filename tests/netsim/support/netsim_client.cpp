/*
 * Calls the simulated network library through function pointers looked up by name, and gives each
 * test a clean simulation. The library is loaded once per process and shared, so state is
 * separated between tests by environment variables and a reset command, not by reloading. Device
 * calls go through call(), which builds the length-prefixed strings; set() and load() add buffer
 * handling on top. Commands to the simulation itself go through control() as JSON.
 */
#include "netsim_client.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <cstdlib>
#include <cstring>

namespace netsimtest {

// The length is a single byte, so text beyond 255 characters is cut, not refused. The unused
// characters stay zero.
NetShortString shortString(const std::string &text)
{
    NetShortString s{};
    s.length = uint8_t(std::min<std::size_t>(text.size(), 255));
    std::memcpy(s.chars, text.data(), s.length);
    return s;
}

// The stored length is limited to the capacity, so an oversized value cannot make the copy run
// past the character array.
std::string text(const NetText &t)
{
    return std::string(t.chars, std::min<uint32_t>(t.length, NET_TEXT_CAPACITY));
}

NetSimLibrary &NetSimLibrary::get()
{
    static NetSimLibrary library;
    return library;
}

NetSimLibrary::NetSimLibrary()
{
    // Resolved from the running executable, so the tests find the library whatever the working
    // directory is.
    const QString folder = QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath();
    static QLibrary library(folder + "/" + NETDLL_LIBRARY_FILE);
    // A failed load is recorded and construction continues with null pointers; SetUp then asserts
    // on two of them before a test body runs.
    if (!library.load())
        ADD_FAILURE() << "cannot load " << library.fileName().toStdString() << ": " << library.errorString().toStdString();
    paramOperation = reinterpret_cast<NetParamOperationFn>(library.resolve("ParamOperation"));
    remoteUdp = reinterpret_cast<NetRemoteUDPFn>(library.resolve("RemoteUDP"));
    udpListen = reinterpret_cast<NetUDPListenFn>(library.resolve("UDPListen"));
    netSimControl = reinterpret_cast<NetSimControlFn>(library.resolve(NETSIM_CONTROL_EXPORT));
}

// `size` and `index` are read and written by the library, and their meaning depends on the block.
// Only a return of 1 counts as success.
bool NetSimLibrary::call(const std::string &op, const std::string &block, const std::string &ip, void *buffer,
                         int32_t *size, int32_t *index)
{
    const NetShortString opText = shortString(op);
    const NetShortString ipText = shortString(ip);
    return paramOperation(&opText, block.c_str(), &ipText, buffer, size, index) == 1;
}

bool NetSimLibrary::set(const std::string &ip, const std::string &block, const QByteArray &bytes, int32_t *index)
{
    // The library takes a writable buffer, so it works on a copy and the caller's bytes stay as
    // they were.
    QByteArray copy = bytes;
    int32_t size = int32_t(copy.size());
    return call("Set", block, ip, copy.data(), &size, index);
}

std::optional<QByteArray> NetSimLibrary::load(const std::string &ip, const std::string &block, int32_t capacity,
                                              int32_t *index, int32_t *sizeOut)
{
    // A capacity of 0 asks for the block's nominal size: room for the largest.
    QByteArray buffer(capacity > 0 ? capacity : 65536, '\0');
    int32_t size = capacity;
    // On failure `sizeOut` is left as the caller set it.
    if (!call("Load", block, ip, buffer.data(), &size, index))
        return std::nullopt;
    // The size as reported, which may exceed the buffer; the returned bytes are cut to it below.
    if (sizeOut)
        *sizeOut = size;
    return buffer.left(std::min<int32_t>(size, int32_t(buffer.size())));
}

// Hands on the library's own pointer without copying the record, unlike listen().
const NetDeviceRecord *NetSimLibrary::remote(const std::string &ip)
{
    const NetShortString ipText = shortString(ip);
    return remoteUdp(&ipText);
}

std::vector<NetDeviceRecord> NetSimLibrary::listen(int32_t mode, bool *gotList)
{
    int32_t count = -1;
    const NetDeviceRecord *records = udpListen(mode, "192.168.10.255", 0, &count);
    // Tells a null answer from a list of zero records, since both return an empty vector.
    if (gotList)
        *gotList = records != nullptr;
    if (!records)
        return {};
    return std::vector<NetDeviceRecord>(records, records + count);
}

int32_t NetSimLibrary::control(const std::string &json, std::string *reply)
{
    // The first call measures the reply with no buffer. If a reply is wanted, the same command is
    // sent a second time, so it is carried out twice.
    const int32_t length = netSimControl(json.c_str(), nullptr, 0);
    if (length < 0 || !reply)
        return length;
    std::vector<char> out(std::size_t(length) + 1);
    netSimControl(json.c_str(), out.data(), int32_t(out.size()));
    *reply = std::string(out.data(), std::size_t(length));
    return length;
}

std::vector<std::string> NetSimLibrary::journal()
{
    std::string all;
    control(R"({"cmd":"journal"})", &all);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line counts once its newline is there; text after the last newline is left out.
    for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(all.substr(start, nl - start));
    return lines;
}

void NetSimTest::SetUp()
{
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    ASSERT_NE(lib.paramOperation, nullptr);
    ASSERT_NE(lib.netSimControl, nullptr);
    setenv("NETSIM_STATE", path("state").toLocal8Bit().constData(), 1);
    unsetenv("NETSIM_CONFIG");
    unsetenv("NETSIM_JOURNAL");
    // Comes last, so that the reset runs with the new state folder set and no config or journal
    // inherited from the environment.
    reset(true);
}

void NetSimTest::TearDown()
{
    unsetenv("NETSIM_CONFIG");
    unsetenv("NETSIM_JOURNAL");
    unsetenv("NETSIM_STATE");
}

// Writes the file and points the variable at it; the caller still has to call reset().
void NetSimTest::useConfig(const std::string &json)
{
    QFile file(path("config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json.c_str());
    file.close();
    setenv("NETSIM_CONFIG", path("config.json").toLocal8Bit().constData(), 1);
}

void NetSimTest::reset(bool wipeState)
{
    ASSERT_EQ(lib.control(wipeState ? R"({"cmd":"reset","wipeState":true})" : R"({"cmd":"reset"})"), 0);
}

} // namespace netsimtest
