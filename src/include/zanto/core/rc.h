// Return codes and the routines that print their messages.  Every command and
// nearly every internal routine returns an int: 0 success, 1 Break, otherwise
// one code of the fixed vocabulary that users see as r(#).  The routine that
// finds an error prints its message through one of the err_* routines below
// and returns the code; callers pass the code back unchanged.
#pragma once
#include <string_view>
#include <cstddef>

#include "zanto/output/print.h"

// Codes used across the system.  The whole vocabulary with its messages is the
// table in src/core/return_codes.def.
enum : int {
    RC_OK = 0,
    RC_BREAK = 1,
    RC_NODATA = 3,    // no dataset in use
    RC_DATALOST = 4,  // no; data in memory would be lost
    RC_NOTSORTED = 5,
    RC_REQUIRED = 100,    // "... required"
    RC_NOTALLOWED = 101,  // "... not allowed"
    RC_TOOFEWVARS = 102,
    RC_TOOMANYVARS = 103,
    RC_NUMVAR = 107,
    RC_STRVAR = 108,
    RC_TYPEMISMATCH = 109,
    RC_ALREADYDEFINED = 110,
    RC_NOTFOUND = 111,
    RC_OUTOFCONTEXT = 119,
    RC_BADFORMAT = 120,
    RC_BADNUMLIST = 121,  // 121 to 127: numlist errors
    RC_EXPTOOLONG = 130,
    RC_TOOMANYVALUES = 134,
    RC_NOTLABELED = 182,
    RC_MAYNOTCOMBINE = 184,
    RC_NOTBYABLE = 190,
    RC_SYNTAX197 = 197,
    RC_SYNTAX = 198,  // invalid syntax
    RC_UNRECOGNIZED = 199,
    RC_NOEQUATION = 303,
    RC_CONFORMABILITY = 503,
    RC_MATMISSING = 504,
    RC_FILENOTFOUND = 601,
    RC_FILEEXISTS = 602,
    RC_FILEOPEN = 603,
    RC_FILEREADONLY = 608,
    RC_FILECORRUPT = 688,
    RC_IOREAD = 692,
    RC_IOWRITE = 693,
    RC_DISKFULL = 699,
    RC_NOMEM_OS = 909,  // op. sys. refuses to provide memory
    RC_TEMPFILE = 914,
    RC_TOOMANYMACROS = 920,
    RC_NOMEM = 950,  // insufficient memory
    RC_LIMIT = 1000,
    RC_CMDTOOLONG = 1004,
    RC_OVERFLOW = 1400,
    RC_NOOBS = 2000,  // note "no observations"; err_msg gives 0
    RC_INSUFFOBS = 2001,
    RC_IWROBUST = 5101,  // pseudo-codes, remapped by err_msg
    RC_TSOPS = 6101,
    RC_BADLABELMOD = 7196,
    RC_BADFILESPEC = 7197,
    RC_MULTIBY = 7198,
    RC_IRRELEVANT = 8001,     // note, gives 0
    RC_BATCHIGNORED = 8002,   // note, gives 0
    RC_INTERNAL_NAME = 9202,  // internal: no message
};

// Process-wide state of the message routines.
struct err_state_t {
    bool fresh_start = true;  // off only while err_msgctx prints inside its paragraph
    // Set while a by prefix is in effect or a by-group loop runs: codes 2000
    // and 2001 are then printed as notes in the text class.
    bool by_active = false;
    // Set by the error command when it raises 2000 or 2001 inside a by-group:
    // the group had no observations.
    bool by_noobs = false;
};
extern err_state_t err_state;

// The central printer: prints the standard message of the code in the error
// class and returns the code (remapped for a few pseudo-codes and notes).
int err_msg(int code);
// With a context: "{p 0 4}" paragraph of the context, ":" when colon is set,
// and the standard message.  An empty or null context is exactly err_msg.
int err_msgctx(const char* context, int code, bool colon);
// The code a message routine returns for the code (the remaps of err_msg).
int err_remap(int code);
// True when the code has a standard message of its own.
bool err_hasmsg(int code);
// The one-line standard message of a code ("" when it has none), for a
// message box that reports the code without printing it.
const char* err_msgtext(int code);

// Catalogues.  err_fragment copies fragment n (min(n, 72)) into buf (at least
// 80 bytes); err_text copies phrase n (0 to 104) into buf (buf at least 80
// bytes; an empty text for numbers outside the table).  Both return buf.
char* err_fragment(char* buf, int n);
char* err_text(char* buf, int n);
const char* err_textptr(int n);  // phrase n, "" outside the table
// out_text of phrase n of the general message table.
int out_msg(int n);
// Phrase n of the general message table in output class cls (the class stays
// in force).
inline int out_msgin(unsigned char cls, int n)
{
    out_class = cls;
    return out_msg(n);
}

void err_cat(int n);                               // fragment n in the error class
int err_catfmt(const char* arg, int n, int code);  // fragment n formatted with arg
void err_textspace(const char* text);              // the text and one blank
// One line of text in the error class, then a new line; the class and quiet
// level in force are put back.  Returns the pending Break.
int err_print(std::string_view text);

int err_notallowed(const char* what);   // "%s not allowed", 101
int err_required(const char* what);     // "%s required", 100
int err_invalid(const char* what);      // "invalid <what>", 198
int err_notfound(const char* name);     // "<name> not found", 111
int err_matnotfound(const char* name);  // 111
int err_varnotfound(const char* name);  // 111
int err_eqnotfound(const char* name);   // 111
int err_regnotfound(const char* name);  // 111
int err_macnotfound(const char* name);  // stored macro name ("_x" is local x), 111
int err_noequation(const char* name);   // 303
// Name errors by kind: 1 invalid name, 2 invalid varname (198), 3 already
// defined (110), 4 ambiguous abbreviation (111), 5 not found (111), 6 not
// labeled (182); any other kind gives 9202 silently.
int err_name(int kind, const char* name);
// "'found' found where 'expected' expected" as one paragraph; 198.
int err_foundwhere(const char* found, bool quotefound, const char* expected, bool quoteexpected);
int err_quotes();                        // "quotes unbalanced", 198
int err_unmatched_quote();               // "unmatched quote", 198
int err_bracecode(char brace);           // code after an open/close brace, 198
int err_nobrace();                       // matching close brace not found, 198
int err_noobs();                         // note "no observations", 0
int err_optoolong(const char* context);  // 1000
int err_opinvalid(const char* context);  // 198
int err_tsop_diff(const char* context);  // 198
// Numlist (single = false) or single-number (single = true) message of codes
// 121 to 127; returns the code; other codes print nothing and give 0.
int err_numlist(int code, bool single);
void err_plural(long count);                 // "s" unless count is 1, then a blank
void err_missgen(long count, bool newline);  // "(N missing values generated)"

// The error command's logic: the value of its expression, already evaluated.
// Prints the message of the code and returns it (see the command's rules).
int err_errorcmd(double value);
// "insufficient memory" in the error class; returns RC_NOMEM (950).
int err_nomem();
