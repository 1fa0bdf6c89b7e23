#pragma once

// A bounds-checked reader over a section's bytes; a read past the end fails
// and leaves the destination as it was.

#include "psi/psirecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace psi {

class SectionReader {
public:
    explicit SectionReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - pos_; }
    [[nodiscard]] bool take(uint8_t *dst, std::size_t n)
    {
        if (n > remaining())
            return false;
        if (n)
            std::memcpy(dst, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    [[nodiscard]] bool u8(uint8_t &v) { return take(&v, 1); }
    [[nodiscard]] bool be16(Be16 &v) { return take(v.b.data(), 2); }
    // A reader over the next n bytes; this one moves past them.
    [[nodiscard]] bool split(std::size_t n, SectionReader &part)
    {
        if (n > remaining())
            return false;
        part = SectionReader(bytes_.subspan(pos_, n));
        pos_ += n;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
};

} // namespace psi
