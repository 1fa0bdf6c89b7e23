#pragma once

// Small helpers the PSI library shares: big-endian writes into wire bytes,
// index checks against a loop's size, and the number texts of the trees.

#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace psi {

// Writes v at p as two big-endian bytes.
inline void putBe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// version_number of a section's version byte (bits 5..1).
inline int versionOf(uint8_t versionByte) { return (versionByte >> 1) & 0x1F; }

inline bool validIndex(int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; }

template <typename Loop>
    requires requires(const Loop &loop) { { loop.size() } -> std::convertible_to<std::size_t>; }
bool validIndex(const Loop &loop, int i)
{
    return validIndex(i, loop.size());
}

// Element i of a loop or array, or nullptr when i is outside it.
template <typename Loop>
auto elementAt(Loop &loop, int i) -> decltype(&loop[0])
{
    return validIndex(loop, i) ? &loop[static_cast<std::size_t>(i)] : nullptr;
}

// Number formats of the trees: upper-case hex with at least `digits` digits.
QString HexText(quint64 value, int digits);

// A PID as the trees show it: decimal, then "[0x" and `digits` hex digits "]".
QString PidText(int pid, int digits = 4);

namespace text {
inline QString L(const char *s) { return QString::fromLatin1(s); }
inline QString dec(qint64 v) { return QString::number(v); }
} // namespace text

} // namespace psi
