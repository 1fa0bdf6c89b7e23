#pragma once
// The seeds of the generated tests, the edit round trips and the fuzz
// replays. Without ZEVU_SEEDS they draw the checked-in seeds. With
//   ZEVU_SEEDS=offset[,count]  or  ZEVU_SEEDS=offset,xN
// every seed they draw is the checked-in one plus `offset`, and `count`, when
// given, is the number of generated items (states, seeds, items, mutants of
// each corpus input) per row in place of the checked-in number; `xN` makes
// it N times the checked-in number of each row. A value that is not of this
// form stops the program: a run never falls back to the checked-in seeds
// unnoticed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testseeds {

inline constexpr const char *kVariable = "ZEVU_SEEDS";

struct Seeds {
    bool set = false;    // the variable is set
    uint32_t offset = 0;
    int count = -1;      // -1: the checked-in count
    int times = 1;       // the checked-in count multiplied (xN)
};

// The seeds the environment asks for; nullptr text: not set.
inline bool Parse(const char *text, Seeds *out)
{
    *out = {};
    if (!text)
        return true;
    const std::string s(text);
    const std::size_t comma = s.find(',');
    const std::string offset = s.substr(0, comma);
    std::string count = comma == std::string::npos ? std::string() : s.substr(comma + 1);
    const bool times = !count.empty() && count[0] == 'x';
    if (times)
        count.erase(0, 1);
    const auto digits = [](const std::string &t) {
        return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(offset) || (comma != std::string::npos && !digits(count)))
        return false;
    out->set = true;
    out->offset = uint32_t(std::stoul(offset));
    const int n = count.empty() ? -1 : std::stoi(count);
    if (times)
        out->times = n;
    else
        out->count = n;
    return n != 0;
}

inline const Seeds &FromEnvironment()
{
    static const Seeds seeds = [] {
        Seeds s;
        if (!Parse(std::getenv(kVariable), &s)) {
            std::fprintf(stderr, "%s must be offset[,count] (digits, count above 0), not \"%s\"\n", kVariable,
                         std::getenv(kVariable));
            std::exit(2);
        }
        if (s.set && s.count > 0)
            std::fprintf(stderr, "%s: seeds offset by %u, %d per row\n", kVariable, s.offset, s.count);
        else if (s.set && s.times > 1)
            std::fprintf(stderr, "%s: seeds offset by %u, %d times the checked-in number per row\n", kVariable,
                         s.offset, s.times);
        else if (s.set)
            std::fprintf(stderr, "%s: seeds offset by %u, the checked-in number per row\n", kVariable, s.offset);
        return s;
    }();
    return seeds;
}

inline bool Set() { return FromEnvironment().set; }
inline uint32_t Offset() { return FromEnvironment().offset; }

// The seed drawn in place of the checked-in `seed`.
inline uint32_t Seed(uint32_t seed) { return seed + Offset(); }

// The number of items per row in place of the checked-in `count`.
inline int Count(int count)
{
    const Seeds &s = FromEnvironment();
    return s.count > 0 ? s.count : count * s.times;
}

} // namespace testseeds
