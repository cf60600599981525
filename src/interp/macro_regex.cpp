// The regular-expression extended macro functions: regexmatch, regexreplace
// and regexsubexp, on the expression subsystem's engine.
#include <cstring>
#include <string>

#include "args_internal.h"
#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Runs regular expressions for macro code and keeps the last match for later subexpression
// queries. mac_xfn_regex picks one of three workers; each reads its arguments from the tokenizer
// and fills a string that is then copied to the caller's buffer. The workers share
// mac_regex_state, which holds the compiled program, its pattern and the subject last matched.
// Subexpressions are read through pointers into that saved subject, so a match has to run first,
// and a replacement that gets as far as compiling discards the subject.
mac_regex_state_t mac_regex_state;

namespace {

// A quoted argument: its text without the leading quote marker; false when
// the token is missing or not quoted.
bool quoted_arg(std::string& out)
{
    const char* t = tok_next(tok_delims_std);
    if (t[0] != '"') {
        if (t[0])
            tok_unget();
        return false;
    }
    out = t + 1;
    return true;
}

// Compiles the pattern unless it is the one compiled last.  0 or 909.
int compile(const std::string& pattern)
{
    mac_regex_state_t& st = mac_regex_state;
    if (st.prog && st.pattern == pattern)
        return 0;
    // The old program and the subject flag go before the new compile, so a bad pattern leaves no
    // program, no pattern text and nothing for regex_subexp to read.
    st.prog.reset();
    st.have_subject = false;
    st.prog = zaregcomp(pattern.c_str());
    if (!st.prog) {
        st.pattern.clear();
        return err_msg(909);
    }
    st.pattern = pattern;
    return 0;
}

int regex_match(std::string& result)
{
    std::string subject, pattern;
    if (!quoted_arg(subject) || !quoted_arg(pattern))
        return err_msg(198);
    if (*tok_next(tok_delims_std))
        return err_msg(198);
    if (int rc = compile(pattern))
        return rc;
    mac_regex_state_t& st = mac_regex_state;
    // The search runs on the copy held in the state, not on the local string, because startp and
    // endp point into the searched text and regex_subexp reads them after this function has
    // returned.
    st.subject = subject;
    st.have_subject = true;
    result = zaregexec(st.prog.get(), st.subject.c_str()) ? "1" : "0";
    return 0;
}

int regex_replace(std::string& result)
{
    std::string subject, pattern, replacement;
    if (!quoted_arg(subject) || !quoted_arg(pattern) || !quoted_arg(replacement))
        return err_msg(198);
    long count = 1;
    const std::string c = tok_next(tok_delims_nominus);
    if (!c.empty()) {
        if (lex_isint(c.c_str()) != 0 || lex_atol(c.c_str(), &count) != 0)
            return err_msg(198);
        if (*tok_next(tok_delims_std))
            return err_msg(198);
    }
    const std::size_t macrolen = mac_macrolen();
    if (count == 0) {
        out_classguard keep;
        out_textin(OUT_TEXT, "Setting count to zero prevents all substitutions.  Original string will be returned.");
        out_nl();
        result = subject.substr(0, macrolen - 1);
        return 0;
    }
    // The searches below leave startp and endp pointing into the local subject, which is gone on
    // return, so the saved subject is dropped to keep regex_subexp from following them.
    mac_regex_state_t& st = mac_regex_state;
    st.have_subject = false;
    st.subject.clear();
    if (int rc = compile(pattern))
        return rc;

    result.clear();
    const char* base = subject.c_str();
    const char* p = base;
    const char* end = base + subject.size();
    bool consumed = false;
    const char* prev_end = nullptr;
    int rc = 0;
    // Only a positive count is decremented, so a negative one sets no limit. Subject "aaa",
    // pattern "a", replacement "b" and count 2 build "bb" here, and the tail added below makes it
    // "bba". Since p may equal end, an empty match at the very end is still found.
    while (count != 0 && p <= end) {
        if (consumed && st.prog->reganch)
            break;  // an anchored pattern matches at the start only
        if (!zaregexec(st.prog.get(), p))
            break;
        const char* ms = st.prog->startp[0];
        const char* me = st.prog->endp[0];
        if (!ms || !me)
            break;
        // With pattern "x*" and replacement "-", "xab" gives "-a-b-" for an unlimited count: the
        // empty match right after "x" is passed over and "a" is copied instead.
        if (ms == me && consumed && ms == prev_end) {
            // An empty match right after the previous match is not a new one.
            if (ms >= end)
                break;
            if (result.size() < macrolen - 1)
                result += *ms;
            p = ms + 1;
            continue;
        }
        const std::size_t before = static_cast<std::size_t>(ms - p);
        // Text before a match that brings the result to macrolen - 2 characters or more ends the
        // work with 136, after as much as fits has been copied.
        if (result.size() + before >= macrolen - 2) {
            const std::size_t room = macrolen - 1 > result.size() ? macrolen - 1 - result.size() : 0;
            result.append(p, std::min(before, room));
            rc = 136;
            break;
        }
        result.append(p, before);
        // The test above leaves at most macrolen - 3 characters here, so the subtraction cannot
        // wrap; a longer replacement is cut to the room left.
        const std::size_t room = macrolen - 1 - result.size();
        result.append(replacement, 0, std::min(replacement.size(), room));
        consumed = true;
        prev_end = me;
        if (count > 0)
            --count;
        if (me == ms) {
            // An empty match: keep the character after it and move on.
            if (me >= end) {
                p = end + 1;
                break;
            }
            if (result.size() < macrolen - 1)
                result += *me;
            p = me + 1;
        } else {
            p = me;
        }
    }
    if (!consumed) {
        // No substitution made: the subject comes back unchanged.
        result = subject.substr(0, macrolen - 1);
        return rc;
    }
    if (rc == 0 && p < end) {
        const std::size_t room = macrolen - 1 > result.size() ? macrolen - 1 - result.size() : 0;
        result.append(p, std::min(static_cast<std::size_t>(end - p), room));
    }
    return rc;
}

int regex_subexp(std::string& result)
{
    mac_regex_state_t& st = mac_regex_state;
    const std::string n = tok_next(tok_delims_nominus);
    if (!st.prog || !st.have_subject) {
        err_print("a regular expression match function must be executed prior to retrieving a subexpression");
        return err_required("regex");
    }
    int k = 0;
    if (lex_isint(n.c_str()) != 0 || lex_atoi(n.c_str(), &k) != 0)
        return err_msg(198);
    if (*tok_next(tok_delims_std))
        return err_msg(198);
    // The range test comes before the indexing, so a negative or too large number yields null and
    // ends in the 125 below.
    const char* s = k >= 0 && k < ZAREG_NSUBEXP ? st.prog->startp[k] : nullptr;
    const char* e = k >= 0 && k < ZAREG_NSUBEXP ? st.prog->endp[k] : nullptr;
    if (!s || !e || e < s) {
        err_print("subexpression out of range");
        return 125;
    }
    result.assign(s, static_cast<std::size_t>(e - s));
    return 0;
}

}  // namespace

int mac_xfn_regex(int which, char* out, std::size_t size)
{
    if (size)
        out[0] = '\0';
    std::string result;
    int rc = which == 0 ? regex_match(result) : which == 1 ? regex_replace(result) : regex_subexp(result);
    // The copy is made whatever the return code, so the partial text that goes with a 136 still
    // reaches the caller.
    if (size)
        lex_copyn(out, result.c_str(), size);
    return rc;
}
