// Test support for the dataset-file tests: a fresh dataset store per test,
// and a generator of files of the older releases built from the published
// layout (header, descriptors, characteristics, data, value labels) in either
// byte order.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "support/scratch_dir.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"

namespace dtafix {

// Bytes built field by field in a chosen byte order.
struct bytes_out {
    std::vector<unsigned char> b;
    bool big = false;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    void num(std::uint64_t v, int n)
    {
        for (int k = 0; k < n; ++k) {
            const int shift = big ? 8 * (n - 1 - k) : 8 * k;
            b.push_back(std::uint8_t(v >> shift));
        }
    }
    void i16(int v) { num(std::uint16_t(std::int16_t(v)), 2); }
    void i32(std::int64_t v) { num(std::uint32_t(std::int32_t(v)), 4); }
    void f32bits(std::uint32_t v) { num(v, 4); }
    void f64bits(std::uint64_t v) { num(v, 8); }
    void f32(float f) { num(std::bit_cast<std::uint32_t>(f), 4); }
    void f64(double d) { num(std::bit_cast<std::uint64_t>(d), 8); }
    // A text in a field of `width` bytes, NUL-padded (cut to fill it).
    void text(const std::string& s, std::size_t width)
    {
        for (std::size_t k = 0; k < width; ++k)
            b.push_back(k < s.size() ? std::uint8_t(s[k]) : 0);
    }
};

// The widths of one release's descriptor fields, from the layout table.
struct widths {
    int name, fmt, lblname, varlab, datalabel;
};
inline widths widths_of(int release)
{
    if (release <= 104)
        return {9, 7, 9, 32, 32};
    if (release <= 106)
        return {9, 12, 9, 32, 32};
    if (release <= 108)
        return {9, 12, 9, 81, 81};
    return {33, 12, 33, 81, 81};
}

// The test dataset of every old release: six variables, three observations.
//   b (byte; named "b.x" where names may hold a period) with value label yn,
//   i int (the sort key), l long, f float, d double "%9.2f", s str4.
//   obs 1: 1, -5, 70000, 1.5, 0.25, "ab"
//   obs 2: every number the release's missing value, s ""
//   obs 3: b 110 (old coding: too large for the current byte) or 100,
//          i 3, l 3, f 3, d 3, s "wxyz"
// The data label is 32 characters long ("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345").
inline std::vector<unsigned char> make_old(int release, int byteorder)
{
    const widths W = widths_of(release);
    const bool oldcoding = release <= 111;
    const bool letters = !(release == 111 || release == 113);
    bytes_out o;
    o.big = byteorder == 1 && release != 102;
    const std::string datalabel = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    // Header.
    o.u8(unsigned(release));
    o.u8(unsigned(byteorder));
    o.u8(1);
    o.u8(0);
    o.i16(6);
    if (release == 102)
        o.i16(3);
    else
        o.i32(3);
    o.text(datalabel, std::size_t(W.datalabel));
    if (release >= 105)
        o.text("13 Dec 2026 09:35", 18);
    // Types.
    if (letters) {
        o.raw("bilfd", 5);
        o.u8(4 + 127);
    } else {
        const unsigned char t[6] = {251, 252, 253, 254, 255, 4};
        o.raw(t, 6);
    }
    // Names, sort list, formats, value-label names, variable labels.
    const char* names[6] = {release <= 106 ? "b.x" : "bx", "i", "l", "f", "d", "s"};
    for (auto* n : names)
        o.text(n, std::size_t(W.name));
    o.i16(2);
    o.i16(0);
    for (int k = 0; k < 5; ++k)
        o.i16(0);
    const char* fmts[6] = {"%8.0g", "%8.0g", "%12.0g", "%9.0g", "%9.2f", "%9s"};
    for (auto* f : fmts)
        o.text(f, std::size_t(W.fmt));
    for (int k = 0; k < 6; ++k)
        o.text(k == 0 ? "yn" : "", std::size_t(W.lblname));
    for (int k = 0; k < 6; ++k)
        o.text(k == 0 ? "lab b" : "", std::size_t(W.varlab));
    // Characteristics: _dta[note1] = "hi", a record of another type, the end.
    if (release >= 105) {
        const int nm = release >= 110 ? 33 : 9;
        auto head = [&](int type, int len) {
            o.u8(unsigned(type));
            if (release >= 110)
                o.i32(len);
            else
                o.i16(len);
        };
        head(1, 2 * nm + 3);
        o.text("_dta", std::size_t(nm));
        o.text("note1", std::size_t(nm));
        o.text("hi", 3);
        head(7, 4);
        o.text("zzzz", 4);
        head(0, 0);
    }
    // Data.
    const std::uint64_t dmiss = release <= 107 ? 0x54C0000000000000ull : 0x7FE0000000000000ull;
    o.u8(1);
    o.i16(-5);
    o.i32(70000);
    o.f32(1.5f);
    o.f64(0.25);
    o.text("ab", 4);
    if (oldcoding) {
        o.u8(127);
        o.i16(32767);
        o.i32(2147483647);
    } else {
        o.u8(101);
        o.i16(32741);
        o.i32(2147483621);
    }
    o.f32bits(0x7F000000u);
    o.f64bits(dmiss);
    o.text("", 4);
    o.u8(oldcoding ? 110 : 100);
    o.i16(3);
    o.i32(3);
    o.f32(3.0f);
    o.f64(3.0);
    o.text("wxyz", 4);
    // Value labels: yn 1 "yes", 2 "no".
    if (release <= 105) {
        o.i16(2);
        o.text("yn", 10);
        o.i16(1);
        o.i16(2);
        o.text("yes", 8);
        o.text("no", 8);
    } else {
        const int n = 8 + 8 * 2 + 7;
        o.i32(n);
        o.text("yn", release >= 110 ? 36 : 12);
        o.i32(2);
        o.i32(7);
        o.i32(0);
        o.i32(4);
        o.i32(1);
        o.i32(2);
        o.raw("yes\0no\0", 7);
    }
    return o.b;
}

// A scratch file name in the test process's own folder under ZANTOTMP (or
// /tmp), which goes when the process ends: tests run in parallel.
inline std::string scratch(const std::string& name)
{
    return ztest::process_scratch(ztest::temp_root("ZANTOTMP")).file(name);
}

// A command handler run on an argument text.
inline int run(int (*cmd)(int), const std::string& args)
{
    tok_begin(args.c_str());
    return cmd(0);
}

// One to four random damages of a file: a byte changed, a bit flipped, the
// file cut, a byte set to 0 or 0xff, or (with counts) a 4-byte field set to
// the largest or smallest 32-bit number.
inline void mutate(std::vector<unsigned char>& b, std::mt19937& rng, bool counts)
{
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = rng() % b.size();
        switch (rng() % (counts ? 5 : 4)) {
        case 0: b[at] = std::uint8_t(rng()); break;
        case 1: b[at] ^= std::uint8_t(1u << (rng() % 8)); break;
        case 2: b.resize(at + 1); break;
        case 3: b[at] = (rng() % 2) ? 0xff : 0x00; break;
        default: {
            const std::uint32_t big = (rng() % 2) ? 0x7fffffffu : 0x80000000u;
            for (int k = 0; k < 4 && at + std::size_t(k) < b.size(); ++k)
                b[at + std::size_t(k)] = std::uint8_t(big >> (8 * k));
        }
        }
    }
}

// Where a saved file holds its time stamp (header bytes 91..108, after the
// release, byte order, file type and pad bytes, the counts and the data
// label), which changes with the minute of the save.
inline constexpr std::size_t stamp_at = 91, stamp_len = 18;

// A saved file's bytes with the time stamp blanked, so that two saves of the
// same data compare equal.
inline std::vector<unsigned char> unstamped(std::vector<unsigned char> file)
{
    for (std::size_t k = stamp_at; k < stamp_at + stamp_len && k < file.size(); ++k)
        file[k] = 0;
    return file;
}

}  // namespace dtafix

class DtaTest : public DataStore {
protected:
    void SetUp() override
    {
        DataStore::SetUp();
        ds_obsarea.nvar = 0;
        ds_obsarea.nobs = 0;
    }
    static int read_bytes(const std::vector<unsigned char>& file, bool labels = true)
    {
        dta_src in;
        in.mem = file.data();
        in.memlen = file.size();
        dta_loadopts o;
        o.labels = labels;
        return dta_read(in, o);
    }
};
