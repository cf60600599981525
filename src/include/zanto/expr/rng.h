// The uniform random-number generator and its seed state.
//
// Four small generators (a 32-bit linear congruential one, a 32-bit xorshift
// and two 16-bit multiply-with-carry ones) are added modulo 2^32.  The state
// is process-wide; `set seed` sets it from a number or restores it from the
// state text that c(seed) gives.
#pragma once
#include <cstdint>
#include <string>

// The next draw, in [0, 1).
double rng_uniform();
// The state from a number: c = |n|, the other words at their start-up
// values, then 100 draws discarded unless |n| is the start-up c.
void rng_seednum(int64_t n);
// The 37-character state text into buf (at least 38 bytes); returns buf.
char* rng_statestr(char* buf);
// The same as a string (c(seed), query).
std::string rng_statetext();
// false when text is a valid state text (then loaded); true otherwise, with
// the state unchanged.
bool rng_loadstate(const char* text);
// The `set seed` command from version 3.2 on: reads the rest of the command
// line from the tokenizer.  Returns 0 or 198 after printing the message.
int rng_setseed();
inline int rng_seedcmd() { return rng_setseed(); }
// Writes nbytes (2 or 4) bytes of value, most significant first, as two
// lower-case hexadecimal digits each (no terminating NUL).
void rng_hexbytes(char* dst, int nbytes, uint32_t value);
// Check value of a state text: h <- 31*h + byte over the text, mod 20009.
uint32_t rng_hashstr(const char* text);

// The generator's process-wide state, in the order of the state text.
struct rng_state_t {
    uint32_t c = 123456789u;  // congruential
    uint32_t x = 521288629u;  // xorshift
    uint32_t z = 362436069u;  // multiply-with-carry
    uint32_t w = 2262615u;    // multiply-with-carry
};
extern rng_state_t rng_state;
// The start-up values, which `set seed` starts from.
inline constexpr rng_state_t rng_default_state{};
