// The two indexed message catalogues: the fragments that messages are built
// from, and the table of output phrases that commands print by number.
#include <array>
#include <cstring>

#include "zanto/core/rc.h"

namespace {

// Holds two compile-time tables of message strings and hands them out by number. err_fragment
// copies a fragment into the caller's buffer, err_textptr returns a pointer to a phrase, and
// err_text copies the phrase that err_textptr finds. Neither copying function is told the size of
// the buffer, so both rest on the static_assert, which stops the build when an entry needs more
// than 80 bytes. Numbers out of range are treated differently: the fragment lookup moves them to
// the nearest end of its table, while the phrase lookup gives an empty string.
constexpr int kNFragments = 73;
// Both the array size and the bound tested in err_textptr, so valid numbers run from 0 to 104.
// Raise it before adding a higher entry; the table is built during constant evaluation, where an
// index past the end fails to compile.
constexpr int kNTexts = 105;

// Fragment n; entries no caller uses are empty.
constexpr std::array<const char*, kNFragments> kFragments = [] {
    std::array<const char*, kNFragments> f{};
    // The array starts out as null pointers. Filling it first means that skipped numbers, such as
    // 27 to 39, still give all_fit and strcpy a string to read.
    for (auto& s : f)
        s = "";
    f[0] = "not possible on xp data\n";
    f[1] = "requires xp data\n";
    f[2] = "no; data in memory would be lost\n";
    f[3] = "no dataset in use\n";
    f[4] = "syntax";
    f[5] = "expression too long\n";
    f[6] = "%format";
    f[7] = "request may not be combined with by\n";
    f[8] = "you must start with an empty dataset\n";
    f[9] = "last estimates";
    f[10] = "not possible with test\n";
    f[11] = "last test";
    // Ends in a space and has no newline because another fragment completes it: 12 followed by 14
    // reads "too few variables specified". Keep such trailing spaces, since err_cat adds no
    // separator.
    f[12] = "too few ";
    f[13] = "too many ";
    f[14] = "variables specified\n";
    f[15] = "values\n";
    f[16] = "log file already open\n";
    f[17] = "not sorted\n";
    f[18] = "system limit exceeded - see manual\n";
    f[19] = "no room to add more ";
    f[20] = "variables\n";
    f[21] = "observations\n";
    f[22] = "no fullscreen hardware\n";
    f[23] = "no observations\n";
    f[24] = "unidentifiable error\n";
    f[25] = "%s not allowed\n";
    f[26] = "%s required\n";
    f[40] = "name";
    f[41] = "no variables defined\n";
    f[42] = "%s already defined\n";
    f[43] = "%s ambiguous abbreviation\n";
    f[44] = "multiple by's not allowed\n";
    f[46] = "unrecognized command\n";
    f[49] = "file specification";
    f[50] = "record too long\n";
    f[51] = "unexpected end of file\n";
    f[52] = "file does not contain dictionary\n";
    f[53] = "dictionary invalid\n";
    f[55] = "no log file open\n";
    f[57] = "repeated categorical variable in term\n";
    f[58] = "repeated term\n";
    f[59] = "attempt to classify extraneous variable\n";
    f[60] = "variable left unclassified\n";
    f[61] = "variable classified inconsistently\n";
    f[62] = "term contains more than 8 variables\n";
    f[63] = "too many variables or values\n";
    f[64] = "term not in model\n";
    f[65] = "'%s' found where %s expected\n";
    f[66] = "xp (%d) - see manual\n";
    f[67] = "obs was %d, now %d\n";
    f[69] = "not possible with weighted data\n";
    f[70] = "may not use noninteger frequency weights\n";
    f[71] = "number";
    f[72] = "nothing";
    return f;
}();

// Phrase n of the general message table; entries no caller uses are empty.
constexpr std::array<const char*, kNTexts> kTexts = [] {
    std::array<const char*, kNTexts> t{};
    // Unassigned numbers such as 0 and 2 must be empty strings and not null, since err_textptr
    // returns them as they are.
    for (auto& s : t)
        s = "";
    t[1] = "     (8087 support included)\r\n";
    t[3] = "Expansion Modules Attached:\r\n";
    t[4] = "     (none)\r\n";
    t[5] = "Invalid option in File-Properties";
    t[6] = "Initialization failure.";
    t[7] = "Allocation failure.";
    t[11] = "nvar %d nobs %d\n";
    t[12] = "mvar %d mobs %d tobs %d\n";
    t[13] = "lrecl %d\n";
    t[14] = "%8x memsize\n";
    t[16] = "%8x xtraptr\n";
    t[17] = "%8x vlblptr\n";
    t[18] = "%8x cddaptr\n";
    t[19] = "Map:\n";
    t[21] = "base %4x stack %4x mneed %4x\n";
    t[22] = "EMSmode %s v%x st=%x mh=%x s0=%x tp=%x fp=%x up=%x\n";
    t[23] = "Analysis of Variance\n";
    t[24] = "Between groups";
    t[25] = " Within groups";
    t[26] = "chi2(x) = x%8.4fx  Prob>chi2 = x%5.3f\n";
    t[27] = "Bartlett's test for equal variances:  ";
    t[28] = "Bartlett's test performed on cells with positive variance:\n";
    t[29] = "single";
    t[30] = "multiple";
    t[31] = "%d %s-observation cells not used\n";
    t[32] = "Comparison of ";
    t[33] = "(Bonferroni)\n";
    t[34] = "(Scheffe)\n";
    t[35] = "(Sidak)\n";
    t[36] = "Row Mean-";
    t[37] = "Col Mean ";
    t[39] = "Variable ";
    t[42] = ", convergence not achieved.";
    t[44] = " completely determined.\n";
    t[45] = "Comparison of Outcomes and Probabilities\n";
    t[46] = "Pr < .5";
    t[47] = "Pr >= .5";
    t[54] = " predicts %s perfectly";
    t[55] = "success";
    t[56] = "failure";
    t[57] = "%s dropped and %d obs not used\n";
    t[58] = "outcome = ";
    t[59] = " except for\n";
    t[60] = " subsample:\n";
    t[63] = "Number of Observations";
    t[64] = "Non-\n";
    t[65] = "Integers";
    t[66] = "Negative";
    t[67] = "Zero";
    t[68] = "Positive";
    t[69] = "Missing";
    t[70] = "(More than 99 unique values)\n";
    t[71] = "(%d unique value";
    t[72] = " is labeled ";
    t[73] = "and all values are";
    // Pieces like this carry their own spaces and endings: 74, 75, 77 and 78 join as "but %d
    // values are NOT documented in the label.", and 76 in place of 75 gives the singular.
    t[74] = "but %d value";
    t[75] = "s are";
    t[76] = " is";
    t[77] = " NOT";
    t[78] = " documented in the label.\n";
    t[79] = "Means";
    t[80] = "Standard Deviations";
    t[81] = "Frequencies";
    t[82] = "(Type exit to return to Zanto)";
    t[83] = " is %s in using data but will be %s now)\n";
    t[84] = "(eof not at end of obs)\n";
    t[85] = "(%d observations read)\n";
    t[86] = "assertion is false";
    t[89] = "(null assertion)";
    t[90] = "(%d observation";
    t[91] = "deleted)";
    t[92] = "created)\n";
    t[93] = "insufficient observations\n";
    t[94] = "nonpositive values encountered\n";
    t[95] = "not labeled\n";
    t[96] = " duplicated\n";
    t[97] = "A new version of Zanto is available\n";
    t[99] = "principal components";
    t[100] = "principal component factors";
    t[101] = "principal factors";
    t[102] = "maximum likelihood factors";
    t[103] = "iterated principal factors";
    t[104] = "Component    Eigenvalue     Difference    Proportion    Cumulative\n";
    return t;
}();

// Every entry fits the 80-byte buffer callers supply.
constexpr bool all_fit(const auto& table)
{
    for (const char* s : table) {
        // Counted by a loop because std::strlen cannot be called in a constant expression.
        std::size_t n = 0;
        while (s[n])
            ++n;
        // n leaves out the terminating zero, so 79 characters plus the terminator fill 80 bytes
        // exactly.
        if (n >= 80)
            return false;
    }
    return true;
}
static_assert(all_fit(kFragments) && all_fit(kTexts), "a catalogue entry exceeds 79 characters");

}  // namespace

// Copies fragment n into buf, which must hold 80 bytes, and returns buf so that the call can serve
// as an argument, as in err_cat. With the clamping, -5 gives entry 0 and 200 gives entry 72,
// "nothing".
char* err_fragment(char* buf, int n)
{
    if (n < 0)
        n = 0;
    if (n > kNFragments - 1)
        n = kNFragments - 1;
    std::strcpy(buf, kFragments[static_cast<std::size_t>(n)]);
    return buf;
}

// The result points to constant storage that lasts for the whole run, so it must not be freed. A
// number outside the table and an unassigned one both give an empty string, so a caller cannot
// tell them apart.
const char* err_textptr(int n)
{
    if (n < 0 || n >= kNTexts)
        return "";
    return kTexts[static_cast<std::size_t>(n)];
}

// Leaves the range check to err_textptr, so a number outside the table makes buf an empty string.
// buf needs the same 80 bytes as in err_fragment.
char* err_text(char* buf, int n)
{
    std::strcpy(buf, err_textptr(n));
    return buf;
}
