// The uniform random-number generator, its state text and `set seed`.
#include <cstring>
#include <string>

#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/expr/rng.h"

// The single state behind all draws: rng_uniform advances it, rng_seednum rebuilds it from a
// number, and the text from rng_statestr puts it back through rng_loadstate, after which the same
// draws repeat.
rng_state_t rng_state;

namespace {

constexpr int STATELEN = 37;  // "X", 32 digits of state, 4 of the check value
constexpr int HASHED = 33;    // characters covered by the check value

// Blank and every ASCII punctuation character except - + . _ (so a signed
// number stays one token).
constexpr char seed_delims[] = " \\\"'`~:;,<>/?!@|#$%^&*()=[]{}";

int hexval(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;  // upper-case digits are refused
}

// Does not check its digits: the caller must have passed them through hexval, and more than eight
// would push the first ones out of the word.
uint32_t readhex(const char* p, int ndigits)
{
    uint32_t v = 0;
    for (int i = 0; i < ndigits; i++)
        v = (v << 4) | static_cast<uint32_t>(hexval(p[i]));
    return v;
}

}  // namespace

double rng_uniform()
{
    rng_state_t& s = rng_state;
    // Four words step independently: c is a congruential generator modulo 2^32, x a xorshift, z
    // and w multiply-with-carry with the carry in the upper half. Changing any step changes the
    // stream for existing seeds and saved states.
    s.c = 69069u * s.c + 1234567u;
    s.x ^= s.x << 13;
    s.x ^= s.x >> 17;
    s.x ^= s.x << 5;
    s.z = 65184u * (s.z & 0xffffu) + (s.z >> 16);
    s.w = 63663u * (s.w & 0xffffu) + (s.w >> 16);
    const uint32_t u = (s.w << 16) + s.z + s.x + s.c;
    // Dividing by 2^32 gives a value from 0 up to but not including 1, in steps of 2^-32.
    return static_cast<double>(u) / 4294967296.0;
}

void rng_seednum(int64_t n)
{
    // |n| without overflow for the most negative value; the word keeps its
    // low 32 bits.
    const uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // The full reset comes first so that x, z and w keep nothing from earlier draws; only c
    // depends on the seed. A seed and its negative give the same stream.
    rng_state = rng_default_state;
    rng_state.c = static_cast<uint32_t>(mag);
    // The default seed leaves the default state untouched, while other seeds discard 100 draws.
    // The test uses all 64 bits, so a number that only shares its low 32 bits with the default is
    // still run forward.
    if (mag != rng_default_state.c) {
        for (int i = 0; i < 100; i++)
            rng_uniform();
    }
}

// Writes 2 * nbytes digits, highest first, and no terminator: two bytes of 20000 give "4e20".
void rng_hexbytes(char* dst, int nbytes, uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 2 * nbytes; i++) {
        const int shift = 4 * (2 * nbytes - 1 - i);
        dst[i] = digits[(value >> shift) & 0xfu];
    }
}

uint32_t rng_hashstr(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        h = 31u * h + *p;
    // The remainder is at most 20008, or 4e28 in hex, so four digits hold it.
    return h % 20009u;
}

char* rng_statestr(char* buf)
{
    buf[0] = 'X';
    rng_hexbytes(buf + 1, 4, rng_state.c);
    rng_hexbytes(buf + 9, 4, rng_state.x);
    rng_hexbytes(buf + 17, 4, rng_state.z);
    rng_hexbytes(buf + 25, 4, rng_state.w);
    // This NUL ends the hashed text at 33 characters. The hash is computed before rng_hexbytes
    // overwrites it with the first check digit.
    buf[HASHED] = '\0';
    rng_hexbytes(buf + HASHED, 2, rng_hashstr(buf));
    buf[STATELEN] = '\0';
    return buf;
}

std::string rng_statetext()
{
    char buf[STATELEN + 1];
    return rng_statestr(buf);
}

// Returns true on failure. Length, digits and check value are all tested before the first
// assignment, so refused text leaves the state as it was.
bool rng_loadstate(const char* text)
{
    if (text == nullptr || std::strlen(text) != STATELEN || text[0] != 'X')
        return true;
    for (int i = 1; i < STATELEN; i++) {
        if (hexval(text[i]) < 0)
            return true;
    }
    char head[HASHED + 1];
    std::memcpy(head, text, HASHED);
    head[HASHED] = '\0';
    if (readhex(text + HASHED, 4) != rng_hashstr(head))
        return true;
    rng_state.c = readhex(text + 1, 8);
    rng_state.x = readhex(text + 9, 8);
    rng_state.z = readhex(text + 17, 8);
    rng_state.w = readhex(text + 25, 8);
    return false;
}

int rng_setseed()
{
    const std::string token = tok_next(seed_delims);
    if (token.empty())
        return err_foundwhere("nothing", false, "number", false);
    if (token.size() >= 82)
        return err_foundwhere(token.c_str(), true, "number", false);
    // The whole rest of the command must be empty; this is settled before the token is
    // interpreted, so a trailing word never changes the seed.
    const std::string after = tok_next(tok_delims_std);
    if (!after.empty())
        return err_foundwhere(after.c_str(), true, "nothing", false);
    // A leading X commits to the state form: a bad one ends in error 198 and is not retried as a
    // number.
    if (token[0] == 'X') {
        if (!rng_loadstate(token.c_str()))
            return 0;
        // The token is the user's text: shown as it stands, braces included.
        out_classguard guard;
        out_qtxin(OUT_ERROR, "{p}\n");
        out_text("'" + token + "'");
        out_nl();
        out_qtx("is an invalid set-seed code\n{p_end}\n");
        return 198;
    }
    long n = 0;
    if (lex_atol(token.c_str(), &n) == 0) {
        rng_seednum(n);
        return 0;
    }
    return err_foundwhere(token.c_str(), true, "number", false);
}
