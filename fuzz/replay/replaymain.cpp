// Replays a fuzz target over its checked-in corpus without libFuzzer: every
// file of the folders given is one input. A reader that crashes, or breaks
// the target's checks (the target aborts), fails the test.
//
// `--write-seeds <folder>` writes the target's seed inputs there instead,
// one file per input named by its SHA-1.

#include "fuzz/support/fuzzsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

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
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
