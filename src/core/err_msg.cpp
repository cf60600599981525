// The central message printer err_msg: the standard message of every return
// code, the remaps of the pseudo-codes, the notes, and the advice paragraphs.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "err_private.h"

// Turns a return code into its printed message and the code to hand back. err_msg looks the code
// up by binary search in a sorted constant table, picks the output class and form from the entry's
// kind, prints the text and any advice, and returns the entry's own return value. err_msgctx puts
// a context in front and runs err_msg inside the same paragraph. The two share this global state:
// fresh_start tells err_msg whether to set the error class and reset the output first, and
// by_active turns some errors into notes.
err_state_t err_state;

namespace {

// Selects how err_msg prints an entry. M is printed as markup, N as a note, Y as a note while
// by_active is set, S with the matsize hint, and A to E are followed by the matching advice
// paragraph. P is printed as plain text with nothing added.
enum class kind { P, M, Y, N, A, B, C, D, E, S };

// code is the number looked up and ret is what err_msg returns for it; the two differ where a code
// is remapped.
struct rc_entry {
    int code;
    int ret;
    kind k;
    const char* text;
};

// The macro pastes its third argument after kind::, so each line of the .def must name an
// enumerator of kind; a new letter has to be added there first.
constexpr rc_entry kTable[] = {
#define ZRC(code, ret, k, text) {code, ret, kind::k, text},
#include "return_codes.def"
#undef ZRC
};

// Comparing neighbours with >= covers both rules at once: 5 then 3 is out of order, and 5 then 5
// is a duplicate.
constexpr bool sorted_unique()
{
    for (std::size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].code >= kTable[i].code)
            return false;
    return true;
}
// The binary search in find_entry relies on this order. Without the check, a misplaced line would
// compile and some codes could lose their message.
static_assert(sorted_unique(), "return_codes.def must list each code once, in ascending order");

// Returns a pointer into the constant table, or null when the code has no entry.
const rc_entry* find_entry(int code)
{
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                               [](const rc_entry& e, int c) { return e.code < c; });
    // lower_bound gives the first entry whose code is not below the one sought. If the table went
    // from 3 to 7, a search for 5 would stop at 7, so equality must be tested as well as the end.
    if (it == std::end(kTable) || it->code != code)
        return nullptr;
    return &*it;
}

// Each advice item is one stored text printed as markup with a newline; an
// empty item is a bare newline.
void print_items(const std::vector<std::string>& items)
{
    out_applyclass();
    for (const std::string& s : items)
        out_qtx(s + "\n");
}

// Reads the limits at the time of the call, so the paragraph quotes the settings now in force.
void advice(kind k)
{
    const int maxvar = settings.maxvar;
    const int matsize = settings.matsize;
    // Mirrors the "12*maxvar" in the text of kind E, so change both together. With maxvar at 5000
    // the width shown is 60000.
    const int maxlrecl = 12 * maxvar;
    switch (k) {
    case kind::A:
        print_items({"{p 4 4}", "An attempt was made to add a variable that would have", "resulted in more than",
                     std::to_string(maxvar), "or", std::to_string(maxvar - 1),
                     "variables (Zanto reserves one variable for its own use).", "You have the following alternatives:",
                     "", "{p 5 9}", "1.  Drop some variables; see help {help drop}.", "", "{p 5 9}",
                     "2.  If you are using Zanto/XL, increase maxvar;", "see help {help maxvar}.", "{p_end}"});
        break;
    case kind::B:
        print_items({"{p 4 4}",
                     "An attempt was made to increase the number of",
                     "observations beyond what is currently possible.",
                     "You have the following alternatives:",
                     "",
                     "{p 5 9}",
                     "1.  Store your variables more efficiently;",
                     "see help {help compress}.",
                     "(Think of Zanto's data area as the area of a rectangle;",
                     "Zanto can trade off width and length.)",
                     "",
                     "{p 5 9}",
                     "2.  Drop some variables or observations;",
                     "see help {help drop}.",
                     "",
                     "{p 5 9}",
                     "3.  Increase the amount of memory allocated to the",
                     "data area using the {cmd:set memory} command;",
                     "see help {help memory}.",
                     "{p_end}"});
        break;
    case kind::C:
        print_items({"{p 4 4}",
                     "An attempt was made to add a variable that would have increased",
                     "the memory required to store an observation beyond",
                     "what is currently possible.",
                     "You have the following alternatives:",
                     "",
                     "{p 5 9}",
                     "1.  Store existing variables more efficiently;",
                     "see help {help compress}.",
                     "",
                     "{p 5 9}",
                     "2.  Drop some variables or observations;",
                     "see help {help drop}.",
                     "(Think of Zanto's data area as the area of a rectangle;",
                     "Zanto can trade off width and length.)",
                     "",
                     "{p 5 9}",
                     "3.  Increase the amount of memory allocated to the",
                     "data area using the {cmd:set memory} command;",
                     "see help {help memory}.",
                     "{p_end}"});
        break;
    case kind::D:
        print_items({"{p 4 4}", "You have attempted to create a matrix with more than", std::to_string(matsize),
                     "rows or columns or to estimate a model with more than", std::to_string(matsize),
                     "variables plus ancillary parameters.", "You need to increase matsize using the",
                     "{cmd:set matsize} command; see help {help matsize}.", "{p_end}"});
        break;
    case kind::E:
        print_items({"{p 4 4}",
                     "An attempt was made to add a variable that would have increased",
                     " the memory required to store an observation beyond",
                     std::to_string(maxlrecl),
                     " bytes, the maximum width allowed.",
                     "You have the following alternatives:",
                     "",
                     "{p 5 9}",
                     "1.  Store existing variables more efficiently;",
                     "see help {help compress}.",
                     "",
                     "{p 5 9}",
                     "2.  Drop some variables; see help {help drop}.",
                     "",
                     "{p 5 9}",
                     "3.  If you are using Zanto/XL, increase the maximum width",
                     "by increasing maxvar;",
                     "see help {help maxvar}.",
                     "The maximum width is set to 12*maxvar.",
                     "{p_end}"});
        break;
    // Kinds P, N and Y arrive here from the default branch of err_msg and have no advice.
    default: break;
    }
}

}  // namespace

// Splits the text at newlines, sending the pieces to out_text and turning each newline into
// out_nl. For "a\n\nb" that is a, two line ends, then b with the line left open. A caller that
// wants the line closed must end its text with a newline.
void err_plain(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            out_text(text);
            return;
        }
        // Skips the empty piece in front of a leading or doubled newline.
        if (nl > 0)
            out_text(text.substr(0, nl));
        out_nl();
        text.remove_prefix(nl + 1);
    }
}

bool err_hasmsg(int code) { return find_entry(code) != nullptr; }

// Gives an empty string both for an unknown code and for an entry without text; err_hasmsg tells
// the two apart.
const char* err_msgtext(int code)
{
    const rc_entry* e = find_entry(code);
    return e && e->text ? e->text : "";
}

// Gives the value err_msg would return for a nonzero code, without printing. Unknown codes come
// back unchanged.
int err_remap(int code)
{
    const rc_entry* e = find_entry(code);
    return e ? e->ret : code;
}

// Code 0 means no error and prints nothing. The result can differ from the argument, so callers
// should pass on the returned value.
int err_msg(int code)
{
    if (code == 0)
        return 0;
    // Created before out_class is touched, so the caller's class is restored on the later returns.
    out_classguard guard;
    if (err_state.fresh_start) {
        out_class = OUT_ERROR;  // the message below, whichever form it takes, prints in it
        out_reset();
    }
    const rc_entry* e = find_entry(code);
    // An unknown code is returned as it is, with no message.
    if (!e)
        return code;
    // Comes after the fresh_start block so that a note overrides the error class set there.
    if (e->k == kind::N || (e->k == kind::Y && err_state.by_active))
        out_class = OUT_TEXT;  // a note
    switch (e->k) {
    case kind::M: out_qtx(std::string(e->text) + "\n"); break;
    case kind::S:  // 146: the matsize hint when matsize is below 800
        err_plain(e->text);
        // The hint continues the message line, so the newline comes from the hint here and from
        // out_nl in the other branch. At matsize 400 the hint appears; at 800 it does not.
        if (settings.matsize < 800) {
            err_plain(" (matsize too small)\n");
            print_items({"{p 4 4}", "You can increase matsize using the",
                         "{cmd:set matsize} command; see help {help matsize}.", "{p_end}"});
        } else {
            out_nl();
        }
        break;
    default:
        err_plain(e->text);
        out_nl();
        advice(e->k);
        break;
    }
    return e->ret;
}

// Prints the context, an optional colon, a space and then the message as one paragraph. A null or
// empty context falls back to plain err_msg.
int err_msgctx(const char* context, int code, bool colon)
{
    if (!context || !*context)
        return err_msg(code);
    out_classguard guard(OUT_ERROR);
    out_reset();
    out_applyclass();
    out_qtx("{p 0 4}\n");
    // Sent as plain text, so braces in the context are shown and not read as markup.
    out_text(context);
    if (colon)
        out_text(":");
    out_text(" ");
    int rc;
    {
        // The message continues the paragraph: no class change or reset.
        struct fresh_guard {
            // Captured when fg is constructed, so fg must come before the assignment that clears
            // the flag. The destructor puts the old value back even if err_msg throws.
            bool saved = err_state.fresh_start;
            ~fresh_guard() { err_state.fresh_start = saved; }
        } fg;
        err_state.fresh_start = false;
        rc = err_msg(code);
    }
    out_markupin(OUT_ERROR, "{p_end}\n");
    return rc;
}
