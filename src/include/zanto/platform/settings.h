// The process-wide settings record: one field per user-adjustable setting that
// `set` changes, `query` shows and `c()` reads.  The fields are the rows of
// settings.def (the one list of the settings); the subsystems whose behaviour
// a setting steers read the field directly.  Defaults are those in force
// before the stored (permanent) settings are loaded at start-up.
#pragma once
#include <cstdint>
#include <string>

// The columns of settings.def that its readers interpret.
namespace setdef {
enum : unsigned {
    C_VALUE = 1,           // c(keyword) reads the number
    STORE_INT = 2,         // stored by `set ..., permanently`, read at start-up: a number
    STORE_FLAG = 4,        //   on/off, stored as nonzero/0
    STORE_IS1 = 8,         //   on/off, on when the stored number is 1
    STORE_OFF0 = 16,       //   on/off, stored as 0 on, 1 off
    STORE_TEXT = 32,       //   a text
    RULE_BEFORE = 64,      // query draws a rule above the line
    NOT_RESULT = 128,      // query shows the value in the text colour
    QUERY_BELOW800 = 256,  // query shows the line only below version 8
};
// The parts of `query`, in the order query shows them.
enum section : int { NOQUERY, MEMORY, OUTPUT, GRAPHICS, EFFICIENCY, NETWORK, TRACE, OTHER, DEBUG };
}  // namespace setdef

struct settings_state {
#define ZSET(type, field, dflt, ...) type field = dflt;
#define ZKEY(...)
#define ZFIELD(type, field, dflt) type field = dflt;
#include "zanto/platform/settings.def"
#undef ZSET
#undef ZKEY
#undef ZFIELD
};

extern settings_state settings;

// A stored value outside the range `set` accepts is not used at start-up:
// value used instead; the note is added to settings.stored_notes.
inline void set_storedignored(const char* word, long stored, long used)
{
    settings.stored_notes += "(note: stored " + std::string(word) + " of " + std::to_string(stored) +
                             " out of range; " + std::to_string(used) + " used)\n";
}

// The graph preferences back to their defaults, in the settings store too
// (the front end's reset of preferences): scheme "s2color", printcolor and
// copycolor automatic.
void set_resetgraphprefs();

// `set` keywords whose command belongs to a later subsystem (settings.def
// names their handler `owned`): the owning library installs the handler at
// start-up.  The handler reads the rest of the line (after the keyword) and
// returns a return code.  Until one is installed the keyword is not recognised.
using set_ownhandler = int (*)();
void set_own(const char* keyword, set_ownhandler handler);
set_ownhandler set_owner(const char* keyword);

// What `set`, `query`, c() and `debug` ask of subsystems that sit beside or
// above the settings commands.  The owning library fills its entries at
// start-up (its zanto_install_* routine); an empty entry gives the answer of a
// system without that subsystem.
struct settings_hooks_t {
    // `set maxdb` (the dialog system): true while any dialog is open.
    // Empty: no dialog is ever open.
    bool (*dialogs_open)() = nullptr;
    // c(jitterseed) (the graph recorder): a new seed drawn from the jitter
    // generator.  Empty: jitterseed is not a c() name.
    double (*jitterseed)() = nullptr;
    // A `set` command succeeded (the keyword as the table spells it): the
    // windows follow their settings (the front end).  Empty: nothing.
    void (*changed)(const char* word) = nullptr;
};
extern settings_hooks_t settings_hooks;

// The proxy password stays in memory: a command line echoed to the screen,
// a log or the command log shows the argument of `set httpproxypw` as stars.
// Masks the text in place from its first "set httpproxypw" (or "se
// httpproxypw") on; true when it did.  A text that continues a line already
// masked (masking set by the caller) has every non-blank character starred.
bool settings_maskpassword(std::string& text, bool masking = false);
