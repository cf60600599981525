// Readers of the per-run options of `translate`: switches, texts, integers,
// numbers and words, each with the message the translators give for a bad
// value.  The raw argument is taken from the option list the standard parser
// kept; nothing here moves the tokenizer into a local buffer.
#include "run_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/translate/translate.h"

namespace {

constexpr std::size_t TEXT_ARG = 81;  // characters a text argument may have

// Only blanks are cut, not tabs, and a text of nothing but blanks comes back empty.
std::string trimmed(const char* s)
{
    std::string t(s);
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    // A nonblank exists by now, so this search can't fail: for "  on " b is 2 and e is 3, and the
    // two characters from 2 are kept.
    const std::size_t e = t.find_last_not_of(' ');
    return t.substr(b, e - b + 1);
}

// The raw argument of an option with parentheses, blanks trimmed; false
// when the option is not there.
bool raw(const char* name, int min, std::string& out)
{
    // A too-long argument leaves the option marked as incorrectly given.
    char buf[600];
    prs_opt_string(name, min, buf, sizeof buf);
    // The parser shares this index among all option lookups, so it must be read before another
    // one; it counts from 1, and 0 means absent.
    if (prs_cmd.opts.last_found == 0)
        return false;
    out = trimmed(buf);
    return true;
}

}  // namespace

bool topt_readint(const std::string& text, int* out)
{
    // strtoll converts nothing from an empty text and leaves end on the terminator, so without
    // this test it would pass as 0.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but never clears it, so a leftover error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // "1.5" stops at the point and fails the end test; 3000000000 fits a long long but not a
    // 32-bit int and fails the range test.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

int topt_onoff(const char* name, int min, bool* dst)
{
    std::string arg;
    if (!raw(name, min, arg))
        return 0;
    // The match is exact: "ON", an abbreviation or an empty argument all end in the error below.
    if (arg == "on") {
        *dst = true;
        return 0;
    }
    if (arg == "off") {
        *dst = false;
        return 0;
    }
    return err_required("on or off");
}

int topt_onoff(const char* name, int min, unsigned char* dst)
{
    // Starting from the current setting lets an absent option store the same on/off state back.
    bool on = *dst != 0;
    if (const int rc = topt_onoff(name, min, &on))
        return rc;
    *dst = on ? 1 : 0;
    return 0;
}

void topt_text(const char* name, int min, char* dst, std::size_t size, std::size_t kept)
{
    // One word or one quoted text; a longer or a second one marks the option.
    char buf[TEXT_ARG + 1];
    prs_opt_words(name, min, buf, sizeof buf, 1);
    const int found = prs_cmd.opts.last_found;
    // A refused argument leaves dst as it was and returns no code; the caller's closing
    // prs_opt_check has to report it.
    if (found == 0 || !(prs_cmd.opts.mark[found - 1] & 1))
        return;
    lex_copyn(dst, buf, std::min(size, kept + 1));
}

int topt_int(const char* name, int min, int* dst, bool* given)
{
    std::string arg;
    if (!raw(name, min, arg))
        return 0;
    int v = 0;
    if (!topt_readint(arg, &v)) {
        out_classguard keep;
        out_err("\"" + arg + "\" found where integer expected\n");
        return RC_SYNTAX;
    }
    *dst = v;
    // This is only ever set, never cleared, so the caller must start it at false and reset it
    // before reusing it for another option.
    if (given)
        *given = true;
    return 0;
}

int topt_real(const char* name, int min, double* dst, bool* given)
{
    std::string arg;
    if (!raw(name, min, arg))
        return 0;
    double v = 0;
    if (arg.empty() || lex_atod(arg.c_str(), &v, false) != 0) {
        out_classguard keep;
        out_err(arg + " found where number expected\n");
        return RC_SYNTAX;
    }
    *dst = v;
    if (given)
        *given = true;
    return 0;
}

int topt_realin(const char* name, int min, double* dst, double low, double high, bool* given)
{
    // Parsing goes into a copy, so an out-of-range number never reaches the destination.
    double v = *dst;
    bool there = false;
    if (int rc = topt_real(name, min, &v, &there))
        return rc;
    // An absent option returns before the range check, so the value already stored is not tested
    // against the bounds.
    if (!there)
        return 0;
    if (int rc = prs_check_rrange(name, v, low, high))
        return rc;
    *dst = v;
    if (given)
        *given = true;
    return 0;
}

bool topt_word(const char* name, int min, std::string& word)
{
    if (!raw(name, min, word))
        return false;
    // The cast matters because tolower is undefined for a negative char.
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

bool topt_schemeword(const std::string& word, int* scheme)
{
    static const struct {
        const char* name;
        int min;
        int scheme;
    } schemes[] = {{"monochrome", 4, TRANS_SCHEME_MONO},
                   {"color", 5, TRANS_SCHEME_COLOR},
                   {"custom1", 7, TRANS_SCHEME_CUSTOM1},
                   {"custom2", 7, TRANS_SCHEME_CUSTOM2}};
    // "mono" gives the monochrome scheme, while "custom" matches nothing, since the seventh letter
    // is needed to tell custom1 from custom2.
    for (const auto& s : schemes)
        if (prs_isabbrev(word.c_str(), s.name, s.min)) {
            *scheme = s.scheme;
            return true;
        }
    return false;
}

int topt_invalidword(const char* name, const std::string& word)
{
    out_classguard keep;
    out_err(std::string(name) + " \"" + word + "\" invalid \n");
    return RC_SYNTAX;
}

// Parts beyond max are counted but not stored, so "a b c" with max 2 fills two entries and returns
// 3, which lets the caller notice the surplus.
int topt_split(const std::string& text, std::string parts[], int max)
{
    int n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        // Trailing blanks end here, before they could count as an empty part.
        if (i >= text.size())
            break;
        const std::size_t j = text.find(' ', i);
        const std::string part = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (n < max)
            parts[n] = part;
        ++n;
        i = j == std::string::npos ? text.size() : j;
    }
    return n;
}

int run_noviewer()
{
    out_classguard keep;
    out_err("Viewer not open\n");
    return 601;
}

int run_testcreate(const char* output, int flags, char* path)
{
    const int fd = fio_open(output, flags | FIO_WRITE);
    // The opener reports failure as a negated code, turned positive here for the caller; path is
    // left unfilled.
    if (fd < 0)
        return -fd;
    fio_close(fd);
    fio_erase(output);
    lex_copyn(path, output, PATH_BUFSIZE);
    fname_absolute(path);
    return 0;
}
