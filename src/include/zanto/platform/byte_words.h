// Scans of text eight bytes at a time: a word of eight bytes loaded from any
// address, and tests that answer for all eight at once (nonzero when any
// byte passes).  The tests treat every byte alike, so the byte order of the
// load does not matter.
#pragma once
#include <cstdint>
#include <cstring>

inline constexpr std::uint64_t bytes8_ones = 0x0101010101010101ull;
inline constexpr std::uint64_t bytes8_highs = 0x8080808080808080ull;

inline std::uint64_t bytes8_load(const void* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Nonzero when one of the eight bytes of w is b.
inline std::uint64_t bytes8_has(std::uint64_t w, unsigned char b)
{
    const std::uint64_t x = w ^ (bytes8_ones * b);
    return (x - bytes8_ones) & ~x & bytes8_highs;
}

// Zero when every byte of w is 32 to 127; nonzero when one is above 127 and
// perhaps when one is below 32 (a byte that borrows may hide the next one's
// test): a word that passes is looked at byte by byte.
inline std::uint64_t bytes8_maybe_unprintable(std::uint64_t w) { return (w | (w - 32 * bytes8_ones)) & bytes8_highs; }
