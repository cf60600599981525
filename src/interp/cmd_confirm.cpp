// The confirm command: tests an assumption of a program (something typed,
// valid names, existing matrices, scalars, files or variables, a number, a
// variable type) and fails with a meaningful message and return code when it
// does not hold.  Prints nothing when it holds.
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// "'found' found where what expected" in the error class; returns code.
int found_where(const std::string& found, const char* what, int code)
{
    // At most 39 characters of the word are quoted, so a long token cannot swamp the message.
    // Callers pass an empty string when nothing was typed, which prints as '' found where ...
    // expected.
    std::string f = found.substr(0, 39);
    err_print(("'" + f + "' found where " + what + " expected").c_str());
    return code;
}

// Reads tokens until tok_next gives an empty one, which uses up the rest of the command, so a
// caller can collect the words only once. An empty vector means that nothing followed the
// subcommand.
std::vector<std::string> rest_words()
{
    std::vector<std::string> out;
    for (;;) {
        const std::string t = tok_next(tok_delims_blank);
        if (t.empty())
            break;
        out.push_back(t);
    }
    return out;
}

// Returns 6 when no name was typed, 7 when at least one word fails, and 0 otherwise. The loop
// notes a failure in a flag and carries on, so the remaining words are still checked.
int confirm_names()
{
    const std::vector<std::string> words = rest_words();
    if (words.empty()) {
        err_print("nothing found where name expected");
        return 6;
    }
    bool bad = false;
    for (const std::string& w : words) {
        // Both checks answer 0 for an acceptable word. The reserved-word check runs only for a
        // word that passed the first one.
        if (lex_chkname(w.c_str(), true) != 0 || lex_chkreservedsyn(w.c_str()) != 0)
            bad = true;
    }
    return bad ? 7 : 0;
}

// A reference name, r(name), e(name) or return(name): class and inner name.
// cls: 0 plain, 1 r(), 2 e(), 3 return().  false when malformed.
bool split_ref(const std::string& w, int* cls, std::string& inner)
{
    const std::size_t open = w.find('(');
    if (open == std::string::npos) {
        *cls = 0;
        // Without a parenthesis the whole word is the name. It is not tested for emptiness here;
        // the callers take their words from rest_words, which never stores an empty one.
        inner = w;
        return true;
    }
    if (w.back() != ')')
        return false;
    const std::string head = w.substr(0, open);
    // The length leaves out the head and both parentheses. For r(table) the size is 8 and open is
    // 1, so 5 characters are taken from position 2, giving table.
    inner = w.substr(open + 1, w.size() - open - 2);
    if (head == "r")
        *cls = 1;
    else if (head == "e")
        *cls = 2;
    else if (head == "return")
        *cls = 3;
    else
        return false;
    // A word such as r() has a valid head and closing parenthesis but no name inside, so it still
    // counts as malformed.
    return !inner.empty();
}

// Resolves each word by its class and stops at the first one that is not found, with 111. A plain
// name goes to the named-object store, while r() and return() names go through expr_svc_result.
int confirm_matrix()
{
    const std::vector<std::string> words = rest_words();
    if (words.empty()) {
        err_print("nothing found where matrix name expected");
        return 6;
    }
    for (const std::string& w : words) {
        int cls = 0;
        std::string inner;
        bool found = false;
        if (split_ref(w, &cls, inner)) {
            if (cls == 0) {
                found = nobj_find(inner.c_str(), 9, nullptr) != nullptr;
            } else if (cls == 2) {
                // Only e(b) and e(V) are recognised, and they are looked up under the stored names
                // _b and VCE. Any other e() name leaves found false and ends in 111.
                if (inner == "b")
                    found = nobj_find("_b", 5, nullptr) != nullptr;
                else if (inner == "V")
                    found = nobj_find("VCE", 5, nullptr) != nullptr;
            } else {
                double v = 0;
                std::string text;
                // Only the returned kind matters here: 9 is accepted as a matrix, and v and text
                // merely satisfy the call.
                found = expr_svc_result(cls == 3 ? RES_CLASS_RETURN : RES_CLASS_R, inner.c_str(), &v, &text) == 9;
            }
        }
        // A malformed reference arrives here with found still false, so it gets the same message
        // and code as a missing matrix.
        if (!found) {
            err_print(("matrix " + w + " not found").c_str());
            return 111;
        }
    }
    return 0;
}

// Works like confirm_matrix, except that e() names also go through expr_svc_result and the kind
// accepted from it is 15 instead of 9.
int confirm_scalar()
{
    const std::vector<std::string> words = rest_words();
    if (words.empty()) {
        err_print("nothing found where scalar name expected");
        return 6;
    }
    for (const std::string& w : words) {
        int cls = 0;
        std::string inner;
        bool found = false;
        if (split_ref(w, &cls, inner)) {
            double v = 0;
            std::string text;
            if (cls == 0)
                found = expr_svc_scalar(inner.c_str(), &v, &text) != 0;
            else
                found = expr_svc_result(cls == 2   ? RES_CLASS_E
                                        : cls == 3 ? RES_CLASS_RETURN
                                                   : RES_CLASS_R,
                                        inner.c_str(), &v, &text) == 15;
        }
        if (!found) {
            err_print(("scalar " + w + " not found").c_str());
            return 111;
        }
    }
    return 0;
}

int confirm_file(bool isnew)
{
    char name[PATH_BUFSIZE] = {};
    const char* t = tok_next(tok_delims_file);
    if (t[0] == '\0')
        return found_where("", "filename", 7);
    lex_copyn(name, t[0] == '"' ? t + 1 : t, sizeof name);
    const char* extra = tok_next(tok_delims_file);
    if (extra[0])
        return found_where(extra, "nothing", 7);
    // An existing file is confirmed by opening and closing it. A negative result from fio_open
    // carries the return code, so its sign is flipped for the caller.
    if (!isnew) {
        const int fd = fio_open(name, 0);
        if (fd < 0)
            return -fd;
        fio_close(fd);
        return 0;
    }
    fname_absolute(name);
    // This test must stay ahead of the open for writing, because the trial file is erased below
    // and a file that already existed would be lost with it.
    if (plat_exists(name))
        return err_file(602, name);
    const int fd = fio_open(name, FIO_WRITE | FIO_QUIET);
    if (fd < 0)
        return err_file(603, name);
    fio_close(fd);
    // The file was created only to prove that the name can be written, so it is closed and removed
    // again, leaving the name free for the caller.
    fio_erase(name);
    return 0;
}

int confirm_number(bool integer)
{
    const std::string w = tok_next(tok_delims_nominus);
    const char* what = integer ? "integer" : "number";
    double v = 0;
    // Both lexer checks return 0 on success. The emptiness test comes first, so a missing word
    // fails here and is reported as ''.
    const bool ok =
        integer ? (!w.empty() && lex_isint(w.c_str()) == 0) : (!w.empty() && lex_atod(w.c_str(), &v, false) == 0);
    if (!ok)
        return found_where(w, what, 7);
    // Exactly one value is allowed: after 1 2 the second token gives '2' found where nothing
    // expected, with code 7.
    const std::string extra = tok_next(tok_delims_nominus);
    if (!extra.empty())
        return found_where(extra, "nothing", 7);
    return brk_poll();
}

// qual: "" none, "new", "string", "numeric", or a storage type word.
int confirm_variable(const std::string& qual)
{
    std::vector<std::string> words;
    for (;;) {
        const std::string t = tok_next(tok_delims_blank);
        if (t.empty())
            break;
        words.push_back(t);
    }
    if (words.empty())
        return found_where("", "varname", 7);
    if (qual == "new") {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const int r = varname_lookup(words[i].c_str(), 0, true);
            if (r < 0)
                return -r;
            // Each word is compared with the ones before it, which is why all words are collected
            // first. For a b a, the third word matches the first and the result is 110.
            for (std::size_t j = 0; j < i; ++j) {
                if (words[j] == words[i]) {
                    err_print(("new variable " + words[i] + " mentioned more than once").c_str());
                    return 110;
                }
            }
        }
        return brk_poll();
    }
    // Zero means that no exact storage type is demanded. Otherwise the qualifier is a type word,
    // which cmd_confirm passes on only after var_typecode gave it a nonzero code.
    const int want = qual.empty() || qual == "string" || qual == "numeric" ? 0 : var_typecode(qual.c_str());
    for (const std::string& w : words) {
        const int v = var_lookup(w.c_str());
        if (v < 0)
            return -v;
        const int type = var_type(v);
        if (qual == "string" && !ds_isstrtype(type))
            return found_where(w, "string variable", 7);
        if (qual == "numeric" && !ds_isnumtype(type))
            return found_where(w, "numeric variable", 7);
        if (want && type != want)
            return found_where(w, (qual + " variable").c_str(), 7);
    }
    return brk_poll();
}

}  // namespace

// Tries the first word as a complete subcommand, then as a qualifier before variable, number or
// file. The abbreviation tests run in order with their own minimum lengths: n is too short for
// names, which needs 4 letters, and so means number.
int cmd_confirm(int)
{
    std::string w = tok_next(tok_delims_std);
    const char* s = w.c_str();
    if (!w.empty()) {
        if (prs_isabbrev(s, "existence", 1)) {
            // Looks at the unread text without taking a token from it; blanks alone count as
            // nothing typed.
            if (*lex_skipblanks(tok_rest()) == '\0') {
                found_where("", "something", 6);
                return 6;
            }
            return brk_poll();
        }
        if (prs_isabbrev(s, "names", 4))
            return confirm_names();
        if (prs_isabbrev(s, "matrix", 3))
            return confirm_matrix();
        if (prs_isabbrev(s, "scalar", 3))
            return confirm_scalar();
        if (prs_isabbrev(s, "variable", 1))
            return confirm_variable("");
        if (prs_isabbrev(s, "number", 1))
            return confirm_number(false);
        if (prs_isabbrev(s, "file", 1))
            return confirm_file(false);
    }
    // A qualifier, then variable, number or file.
    std::string qual = w.substr(0, 9);
    const std::string next = tok_next(tok_delims_std);
    const char* n = next.c_str();
    const bool isvar = prs_isabbrev(n, "variable", 1);
    const bool isnum = !isvar && prs_isabbrev(n, "number", 1);
    const bool isfile = !isvar && !isnum && prs_isabbrev(n, "file", 1);
    if (!isvar && !isnum && !isfile)
        return err_msg(198);
    if (isnum) {
        // The qualifiers integer, new and numeric must be spelled out in full; only string may be
        // shortened.
        if (qual != "integer")
            return err_msg(198);
        return confirm_number(true);
    }
    if (isfile) {
        if (qual != "new")
            return err_msg(198);
        return confirm_file(true);
    }
    if (qual == "new" || qual == "numeric")
        return confirm_variable(qual);
    // The full word is passed on, not what was typed, because confirm_variable compares its
    // qualifier with the whole word string.
    if (prs_isabbrev(qual.c_str(), "string", 3))
        return confirm_variable("string");
    if (var_typecode(qual.c_str()) != 0)
        return confirm_variable(qual);
    return err_msg(198);
}
