// Replays a fuzz target over its checked-in corpus without libFuzzer: every
// file of the folders given is one input. A reader that crashes, or breaks
// the target's checks (the target aborts), fails the test.
//
// With ZEVU_SEEDS=offset[,count] (tests/support/seeds.h) the inputs are
// replayed in name order, each followed by `count` (1 without it) mutants of
// its own: one to four of its bytes replaced by bytes drawn from the seed
// (the input's place times 1000 plus the mutant's number, plus the offset).
// A mutant that crashes the target or breaks its checks is printed in hex
// with its file, number and seed, so the same ZEVU_SEEDS replays it.
//
// `--write-seeds <folder>` writes the target's seed inputs there instead,
// one file per input named by its SHA-1.

#include "fuzz/support/fuzzsupport.h"
#include "tests/support/seeds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int WriteSeeds(const QString &folder)
{
    fuzz::Init();
    if (!QDir().mkpath(folder))
        return 1;
    std::vector<QByteArray> seeds;
    FuzzSeeds([&](const QByteArray &input) { seeds.push_back(input); });
    bool ok = true;
    for (const QByteArray &input : seeds) {
        const QString name = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex());
        QFile file(QDir(folder).filePath(name));
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(input) == input.size();
        // Closed first, so that a seed that fails the check below stays on disk.
        file.close();
        // Every seed must pass the target's own checks.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), std::size_t(input.size()));
    }
    std::printf("%zu seeds written\n", seeds.size());
    return ok ? 0 : 1;
}

// What is being replayed, told when the target aborts or crashes on it.
std::string g_current;

void TellCurrent(int signal)
{
    if (!g_current.empty())
        (void)!write(2, g_current.data(), g_current.size());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A mutant of `input`: one to four bytes replaced (a byte appended
// to an empty input), drawn from `seed`.
std::vector<char> Mutant(std::vector<char> input, uint32_t seed)
{
    std::mt19937 rng(seed);
    if (input.empty())
        input.push_back(char(rng() & 0xFF));
    for (int n = 1 + int(rng() % 4); n > 0; --n)
        input[rng() % input.size()] = char(rng() & 0xFF);
    return input;
}

std::string Described(const std::string &what, const std::vector<char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "while replaying " + what + ": ";
    for (const char c : bytes) {
        out += digits[(uint8_t(c) >> 4) & 0xF];
        out += digits[uint8_t(c) & 0xF];
    }
    return out + "\n";
}

int ReplayWithMutants(std::vector<std::filesystem::path> files)
{
    std::sort(files.begin(), files.end());
    std::signal(SIGABRT, TellCurrent);
    std::signal(SIGSEGV, TellCurrent);
    std::signal(SIGFPE, TellCurrent);
    const int mutants = testseeds::Count(1);
    std::size_t replayed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        g_current = Described(files[i].filename().string(), bytes);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        for (int m = 0; m < mutants; ++m) {
            const uint32_t seed = testseeds::Seed(uint32_t(i * 1000 + std::size_t(m)));
            const std::vector<char> mutant = Mutant(bytes, seed);
            g_current = Described(files[i].filename().string() + " mutant " + std::to_string(m) + " (seed "
                                      + std::to_string(seed) + ")",
                                  mutant);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(mutant.data()), mutant.size());
        }
        replayed += 1 + std::size_t(mutants);
    }
    g_current.clear();
    std::printf("%zu inputs replayed: %zu corpus inputs, %d mutants of each, seeds offset by %u\n", replayed,
                files.size(), mutants, testseeds::Offset());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return WriteSeeds(QString::fromLocal8Bit(argv[2]));
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
        for (const auto &entry : fs::recursive_directory_iterator(argv[i]))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files\n");
        return 1;
    }
    if (testseeds::Set())
        return ReplayWithMutants(files);
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
