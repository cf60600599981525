// The display command: quoted texts and the values of expressions on one line,
// with directives for colour, columns, repetition, blank lines and formats,
// and a request for typed input into a macro.  The same routine fills a buffer
// for the `display` macro function.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Executes one display line as a loop in cmd_display_to: a token is either a directive, handled on
// the spot, or is put back and read as an expression. The display_run object carries what one item
// leaves for the next: pending format, repeat count, current column and markup mode. Format and
// repeat are one-shot: emit uses them for a single item and then resets them. Output goes to the
// screen or, when a target string is given, is appended to it up to the macro length. A nonzero
// code from a step ends the loop and becomes the command's result.
constexpr const char* kDefaultFormat = "%10.0g";

// The largest repeat count `_dup` may build: beyond it a display would print
// for hours (or fill its macro long before), so the product is refused.
constexpr std::int64_t kMaxRepeat = 2147483647;

// State shared by the items of one display call. The format and repeat fields wait for the next
// item that consumes them; column starts at 1 and is what `_column` measures its distance from.
struct display_run {
    std::string* target = nullptr;  // null: the screen
    int markup = 0;                 // 0 plain, 1 markup with colour, 2 markup
    char format[NFMT_BUFLEN + 4] = "%10.0g";
    bool format_is_string = false;
    std::int64_t repeat = 1;
    std::int64_t column = 1;
    bool final_newline = true;
    bool colour_given = false;
    // An exclusive bound: the buffer is kept strictly shorter than this, so with a limit of 10 it
    // holds at most 9 characters.
    std::size_t limit = 0;  // buffer target: macro-length limit

    bool screen() const { return target == nullptr; }
    // A buffer target that can take no more text of n characters.
    bool full(std::size_t n) const { return !screen() && target->size() + n >= limit; }

    // Each returns the pending Break, so that every repetition loop stops
    // as soon as one is requested.
    int print_text(const std::string& text)
    {
        // A buffer takes a text whole or not at all. With a limit of 10 and 6 characters stored, a
        // text of 3 is added (9 < 10), while one of 4 is dropped rather than cut.
        if (!screen()) {
            if (target->size() + text.size() < limit)
                *target += text;
            return brk_poll();
        }
        // Mode 1 applies the current class before the markup text so that the colour chosen by
        // `as` or `in` takes effect; mode 2 leaves the colour to the markup.
        switch (markup) {
        case 0: return out_text(text);
        case 1: out_applyclass(); return out_qtx(text);
        default: return out_qtx(text);
        }
    }
    int print_blanks(std::int64_t n)
    {
        // Zero or negative counts print nothing, so callers may pass an unchecked difference or
        // padding; a pending break is still reported.
        if (n <= 0)
            return break_rc;
        if (!screen()) {
            // Blanks are added singly, so unlike a text they fill whatever room is left before the
            // limit.
            while (n-- > 0 && target->size() + 1 < limit)
                *target += ' ';
            return brk_poll();
        }
        // Splitting keeps the argument within int for huge counts and lets a nonzero return stop
        // the output between pieces. A count of 600 goes out as 256, 256 and 88.
        constexpr std::int64_t piece = 256;
        for (; n > 0; n -= piece)
            if (int rc = out_spaces(static_cast<int>(n < piece ? n : piece)))
                return rc;
        return break_rc;
    }

    // A text laid out by the pending format (a string format pads it) and
    // repeated n times.
    int emit(const std::string& text)
    {
        std::int64_t before = 0, after = 0, width = static_cast<std::int64_t>(text.size());
        nfmt_spec spec;
        // Only a string format pads here. A numeric format still pending in front of a text has no
        // effect on it, but is discarded below all the same.
        if (format_is_string && nfmt_parse(format, NFMT_STRING + NFMT_CENTRE, &spec) == 0) {
            const std::int64_t w = spec.width;
            if (static_cast<std::int64_t>(text.size()) < w) {
                const std::int64_t fill = w - static_cast<std::int64_t>(text.size());
                if (spec.just > 0)
                    before = fill;
                else if (spec.just < 0)
                    after = fill;
                else {
                    // Centring puts the odd blank on the right: a text of 5 in a width of 10 has 5
                    // to fill, 2 before and 3 after.
                    before = fill / 2;
                    after = fill - before;
                }
                width = w;
            }
        }
        // The count is copied out and the pending state reset before printing, so format and
        // repeat apply to this item alone, even when a break leaves the loop early. A count of 0
        // prints nothing but still uses up the format.
        const std::int64_t times = repeat;
        std::snprintf(format, sizeof format, "%s", kDefaultFormat);
        format_is_string = false;
        repeat = 1;
        for (std::int64_t i = 0; i < times; ++i) {
            // A buffer that cannot take the text any more cannot take it
            // again: the rest would only be dropped.
            if (!screen() && before == 0 && after == 0 && full(text.size()))
                break;
            if (int rc = print_blanks(before))
                return rc;
            if (int rc = print_text(text))
                return rc;
            if (int rc = print_blanks(after))
                return rc;
            // The padded width is what counts, so that a later `_column` starts from where the
            // item really ended.
            column += width;
        }
        return 0;
    }
};

// The (#) argument of a directive: 0 with *value, or 198.  Without "(" the
// default is used; has_default false makes that an error.
int directive_arg(long* value, bool has_default, long dflt)
{
    const char* t = tok_next(tok_delims_std);
    if (std::strcmp(t, "(") != 0) {
        // The token belongs to the next item, so it goes back for the main loop. `_skip "a"` thus
        // skips the default 1 and then prints the text.
        tok_unget();
        if (!has_default)
            return err_msg(RC_SYNTAX);
        *value = dflt;
        return 0;
    }
    t = tok_next(tok_delims_nominus);
    long v = 0;
    // Only the upper bound is tested here; negative values reach the callers. `_char` and `_dup`
    // refuse them, while `_skip` and `_newline` then print nothing.
    if (lex_atol(t, &v) != 0 || v > 400)
        return err_msg(RC_SYNTAX);
    t = tok_next(tok_delims_std);
    if (std::strcmp(t, ")") != 0)
        return err_msg(RC_SYNTAX);
    *value = v;
    return 0;
}

bool is_word(const char* t, const char* word, int min) { return prs_isabbrev(t, word, min); }

// The class or markup mode named after `as` or `in`.
int colour_word(display_run& d, const char* w)
{
    int cls = -1;
    if (is_word(w, "yellow", 1) || is_word(w, "result", 3))
        cls = OUT_RESULT;
    else if (is_word(w, "green", 1) || std::strcmp(w, "text") == 0 || std::strcmp(w, "txt") == 0 ||
             is_word(w, "blue", 1))
        cls = OUT_TEXT;
    else if (is_word(w, "red", 1) || is_word(w, "error", 3))
        cls = OUT_ERROR;
    else if (is_word(w, "white", 1) || is_word(w, "command", 3) || is_word(w, "input", 3))
        cls = OUT_COMMAND;
    else if (is_word(w, "qtx", 1)) {
        // Together with the step at the end of this function, this makes the order of the words
        // irrelevant: a colour followed by qtx, or qtx followed by a colour, both end in mode 1,
        // markup with colour.
        d.markup = d.colour_given ? 1 : 2;
        return 0;
    }
    if (cls < 0)
        return err_msg(RC_SYNTAX);
    out_class = static_cast<unsigned char>(cls);  // kept on purpose: the user's choice for what follows
    d.colour_given = true;
    // Plain mode 0 is left alone, since a colour must not turn markup on.
    if (d.markup != 0)
        d.markup = 1;
    return 0;
}

// Reads a line from the user into the macro named in parentheses. Sets *returned when nothing
// follows the closing parenthesis; the caller then ends the command at once, without the final
// newline.
int request(display_run& d, bool* returned)
{
    const char* t = tok_next(tok_delims_std);
    if (std::strcmp(t, "(") != 0)
        return err_msg(RC_SYNTAX);
    std::string name = tok_next(tok_delims_std);
    int rc = lex_chkname(name.c_str(), true);
    if (rc)
        return rc;
    // The answer arrives in interp_state.line, the same buffer that holds the command being read.
    // Both the whole line and its unread rest are copied first, since the rest could not be
    // recovered afterwards.
    const std::string saved_line = interp_state.line;
    const std::string rest = tok_rest();
    std::string answer;
    // In batch mode nothing is read: the message is issued, the answer stays empty, and the macro
    // is still set to that empty text before the line goes on.
    if (interp_state.batch) {
        err_msg(RC_BATCHIGNORED);
    } else {
        const std::size_t cap = mac_macrolen();
        // The answer has to fit both the macro and the line buffer, so the smaller capacity is
        // requested.
        const std::size_t n = cap < interp_state.line_cap ? cap : interp_state.line_cap;
        if (prog_hooks.readline)
            prog_hooks.readline(n, false, false);
        else
            interp_state.line[0] = '\0';
        answer = interp_state.line;
    }
    // Restore the command line and the position after the name.
    prog_setline(saved_line.c_str());
    // The resume position is derived from lengths, not from an old pointer: with a line of 20
    // characters and 6 unread, reading goes on at offset 14.
    tok_begin(interp_state.line + (saved_line.size() - rest.size()));
    char* trimmed = answer.data();
    trimmed = lex_trim(trimmed);
    std::string stored = name[0] == '_' ? name : name;
    rc = mac_set(stored.c_str(), trimmed);
    if (rc)
        return rc;
    t = tok_next(tok_delims_std);
    if (std::strcmp(t, ")") != 0)
        return err_msg(RC_SYNTAX);
    t = tok_next(tok_delims_std);
    if (!*t) {
        *returned = true;
        return 0;
    }
    tok_unget();
    (void)d;
    return 0;
}

int display_expression(display_run& d)
{
    static expr_code rec;
    const char* t = tok_next(tok_delims_std);
    // A leading equals sign is optional, so `display = 2+2` and `display 2+2` do the same.
    if (std::strcmp(t, "=") != 0)
        tok_unget();
    int rc = expr_compile(&rec, EXPR_KIND_ANY, false, false);
    if (rc)
        return rc;
    char buf[EXPR_STRBUF + 8] = {};
    const std::int64_t nobs = ds_obsarea.nobs;
    // The expression is evaluated for observation 1, but with its ranges opened to the whole
    // dataset, 1 to nobs, whatever bounds were in force. Both branches below put the saved bounds
    // back before printing; a new exit in between must do so too.
    const expr_bounds_t saved = expr_bounds;
    expr_bounds.sumfirst = expr_bounds.subfirst = 1;
    expr_bounds.sumlast = expr_bounds.sublast = nobs;
    if (rec.kind == 1) {
        expr_evalstr(&rec, 1, buf);
        expr_bounds = saved;
        // The pending format is left in place here, because for a string result emit does the
        // padding.
        return d.emit(buf);
    }
    const double v = expr_evalnum(&rec, 1);
    expr_bounds = saved;
    std::string text;
    // A format the user gave keeps its padding, so columns of numbers line up. Without one, or
    // with a string format, the number is written in the default format and stripped of blanks, so
    // 5 prints as a single character. An explicit %10.0g compares equal to the default and is
    // stripped too.
    if (!d.format_is_string && std::strcmp(d.format, kDefaultFormat) != 0) {
        nfmt_formatto(d.format, v, text);
    } else {
        nfmt_formatto(kDefaultFormat, v, text);
        const std::size_t b = text.find_first_not_of(' ');
        const std::size_t e = text.find_last_not_of(' ');
        text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    }
    // The number is already laid out, so the format is cleared before emit, which would otherwise
    // apply a string format a second time. The repeat count is left for emit to use.
    std::snprintf(d.format, sizeof d.format, "%s", kDefaultFormat);
    d.format_is_string = false;
    return d.emit(text);
}

}  // namespace

int cmd_display_to(std::string* target)
{
    interp_state_t& st = interp_state;
    display_run d;
    d.target = target;
    d.limit = mac_macrolen();
    const unsigned char saved_quiet = out_quiet;
    // Restores the quiet flag from the destructor because the loop below has many early returns.
    // It acts only for versions under 220, the only ones for which the flag is changed.
    struct quiet_restore {
        unsigned char q;
        bool active;
        ~quiet_restore()
        {
            if (active)
                out_quiet = q;
        }
    } restore{saved_quiet, st.version < 220};
    if (st.version < 220)
        out_quiet = 0;
    if (st.version < 700) {
        d.markup = 0;
    } else {
        d.markup = 2;
        if (!st.running_program && d.screen())
            out_applyclass();
    }
    out_class = OUT_RESULT;  // kept on purpose: display's items start in the result class
    // The buffer is replaced, not extended: whatever the caller's string held is gone even if an
    // item fails later.
    if (target)
        target->clear();

    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (!*t)
            break;
        const bool comma = std::strcmp(t, ",") == 0;
        // Branches that test screen() do not match for a buffer; there words such as `in` or
        // `_newline` fall through to the last branch and are read as expressions.
        if (t[0] == '"') {
            if (int rc = d.emit(t + 1))
                return rc;
        } else if (d.screen() && (std::strcmp(t, "in") == 0 || std::strcmp(t, "as") == 0)) {
            const std::string w = tok_next(tok_delims_std);
            const int rc = colour_word(d, w.c_str());
            if (rc)
                return rc;
        } else if (d.screen() && is_word(t, "_continue", 1)) {
            d.final_newline = false;
        } else if (d.screen() && is_word(t, "_page", 2)) {
            if (qtx_current)
                qtx_clearlinecount(qtx_current);
        } else if (is_word(t, "_skip", 2)) {
            long n = 0;
            if (int rc = directive_arg(&n, true, 1))
                return rc;
            // A pending repeat multiplies the distance: `_dup(3) _skip(2)` gives 6 blanks. The
            // count is used up even when the total is 0.
            const std::int64_t total = n * d.repeat;
            d.repeat = 1;
            if (total > 0) {
                if (int rc = d.print_blanks(total))
                    return rc;
                d.column += total;
            }
        } else if (is_word(t, "_char", 5)) {
            long n = 0;
            if (int rc = directive_arg(&n, false, 0))
                return rc;
            // One byte is written, so the code has to fit 1 to 255.
            if (n < 1 || n > 255)
                return err_msg(RC_SYNTAX);
            const std::string ch(1, static_cast<char>(n));
            const std::int64_t times = d.repeat;
            d.repeat = 1;
            // For a buffer the loop also ends once no further character fits, instead of running
            // through a huge count.
            for (std::int64_t i = 0; i < times && !d.full(1); ++i) {
                if (d.screen()) {
                    if (int rc = out_textraw(ch))
                        return rc;
                } else {
                    *d.target += ch;
                    if (int rc = brk_poll())
                        return rc;
                }
                ++d.column;
            }
        } else if (is_word(t, "_column", 2)) {
            long n = 0;
            if (int rc = directive_arg(&n, false, 0))
                return rc;
            // Without markup the column can only be reached by printing blanks, so the move goes
            // rightwards only: from column 5 to 12 takes 7 blanks, and a target already passed
            // does nothing.
            if (d.markup == 0 || !d.screen()) {
                if (d.column < n) {
                    if (int rc = d.print_blanks(n - d.column))
                        return rc;
                    d.column = n;
                }
            } else {
                char buf[32];
                // In markup mode the positioning is left to the markup directive, which is emitted
                // even when the target lies to the left. A negative number becomes 0.
                std::snprintf(buf, sizeof buf, "{col %ld}", n < 0 ? 0L : n);
                out_qtx(buf);
                d.column = n < 0 ? 0 : n;
            }
        } else if (is_word(t, "_dup", 2)) {
            long n = 0;
            if (int rc = directive_arg(&n, false, 0))
                return rc;
            // Dividing before multiplying keeps the product within kMaxRepeat. Three `_dup(400)`
            // in a row reach 64000000; a fourth is refused, since 2147483647 / 400 is 5368709.
            // Zero is allowed and suppresses the next item.
            if (n < 0 || (n > 0 && d.repeat > kMaxRepeat / n))
                return err_msg(RC_SYNTAX);
            d.repeat *= n;
        } else if (d.screen() && is_word(t, "_newline", 2)) {
            long n = 0;
            if (int rc = directive_arg(&n, true, 1))
                return rc;
            const std::int64_t times = n * d.repeat;
            d.repeat = 1;
            for (std::int64_t i = 0; i < times; ++i) {
                const int brk = out_nl();
                if (brk)
                    return brk;
            }
            // Set even when the count was 0 and no line was ended.
            d.column = 1;
        } else if (d.screen() && is_word(t, "_quote", 6)) {
            const std::int64_t times = d.repeat;
            d.repeat = 1;
            for (std::int64_t i = 0; i < times; ++i) {
                if (int rc = d.print_text("\""))
                    return rc;
                ++d.column;
            }
        } else if (d.screen() && is_word(t, "_request", 2)) {
            bool returned = false;
            if (int rc = request(d, &returned))
                return rc;
            if (returned)
                return 0;
        } else if (t[0] == '%') {
            const char* spec = tok_next(tok_delims_blank);
            std::string fmt = std::string("%") + spec;
            // Equality is refused as well, because the array needs one more byte for the
            // terminating null; a longer format would be cut silently when stored.
            if (fmt.size() >= sizeof d.format)
                return err_msg(RC_BADFORMAT);
            nfmt_spec parsed;
            // Parsed before it is stored, so the pending format is one nfmt_parse accepted. The
            // letter then decides whether emit or display_expression applies it.
            if (nfmt_parse(fmt.c_str(), NFMT_ANY + NFMT_CENTRE, &parsed) != 0)
                return err_msg(RC_BADFORMAT);
            std::snprintf(d.format, sizeof d.format, "%s", fmt.c_str());
            d.format_is_string = parsed.letter == 's';
        } else if (comma) {
            // One blank; a comma right behind it makes the pair print none.
            if (std::strcmp(tok_next(tok_delims_std), ",") != 0) {
                tok_unget();
                if (int rc = d.print_blanks(1))
                    return rc;
            }
        } else if (std::strcmp(t, "_asis") == 0) {
            d.markup = 0;
        } else {
            tok_unget();
            // Anything not recognised above is an expression, so a misspelt directive is reported
            // by the expression compiler.
            if (int rc = display_expression(d))
                return rc;
        }
    }
    if (d.screen()) {
        if (d.final_newline)
            out_nl();
        out_flush();
    }
    return brk_poll();
}

int cmd_display(int) { return cmd_display_to(nullptr); }

int cmd_di_g(int)
{
    // With the setting off, the command succeeds without evaluating its arguments, so they may
    // even be invalid.
    if (!settings.di_g)
        return 0;
    return cmd_display_to(nullptr);
}
