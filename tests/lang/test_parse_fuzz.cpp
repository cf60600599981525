// Random-input runs of the tokenizer, the scanning helpers and the varlist
// and standard parsers (fixed seed, a few seconds): under the sanitizers no
// input may crash, read out of bounds or hang.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "parse_fixture.h"
#include "zanto/data/chars.h"

namespace {

// Bytes biased toward the characters the parsers care about.
std::string random_text(std::mt19937& rng, std::size_t maxlen)
{
    static const char alphabet[] =
        "abcdxyzLDFS._~*?-+/()[]{}\"'`,:=!<>|#$%^& 0123456789\t\\if in using _all _skip double ";
    // Both ends are inclusive, so empty texts occur too.
    std::uniform_int_distribution<std::size_t> len(0, maxlen);
    // sizeof counts the terminating zero and the upper end is inclusive, hence the 2: for "ab" the
    // size is 3 and the last usable index is 1.
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    // Starts at 1 because a zero byte would end the text early once it is passed on as a C string.
    std::uniform_int_distribution<int> raw(1, 255);
    std::uniform_int_distribution<int> mode(0, 9);
    std::string s(len(rng), ' ');
    // About one character in ten is a raw byte; the others come from the alphabet.
    for (char& c : s)
        c = mode(rng) == 0 ? static_cast<char>(raw(rng)) : alphabet[pick(rng)];
    return s;
}

// Lines assembled from pieces of the command language, so that the random
// run also reaches deep paths (operators, groups, ranges, options).
std::string random_line(std::mt19937& rng)
{
    // The blank is listed three times to make it more frequent. Lone parentheses and a lone quote
    // are included so that unbalanced lines occur as well.
    static const char* pieces[] = {"L.", "D.",     "S2.",       "F.",     "L(1/2).", "L2D.",     "(a x1)", ".(a x1)",
                                   "a",  "x1",     "b",         "x2",     "x*",      "x~",       "s",      " ",
                                   " ",  " ",      ",",         "in 1/3", "in -2/l", "-",        "_all",   "(",
                                   ")",  "[fw=a]", "using f",   "c(1 2)", "d(a x1)", "e(w1 w2)", "double", "_skip(2)",
                                   ":",  "\"",     "L(0(1)3).", "D21.",   "F-1."};
    const std::size_t n = sizeof pieces / sizeof pieces[0];
    std::string line;
    // One to eight pieces; a line always has at least one.
    std::size_t count = 1 + rng() % 8;
    for (std::size_t k = 0; k < count; ++k)
        line += pieces[rng() % n];
    return line;
}

// The run length in seconds: the default, or ZANTO_FUZZ_SECONDS for a
// longer run by hand.
int fuzz_seconds(int deflt)
{
    const char* e = std::getenv("ZANTO_FUZZ_SECONDS");
    // atoi gives 0 for text that is not a number, so an unset, unreadable or negative setting
    // falls back to the default. fuzz_seconds(0) is therefore nonzero only when a positive run
    // length was set.
    int v = e ? std::atoi(e) : 0;
    return v > 0 ? v : deflt;
}

class ParseFuzz : public ParseTest {};

TEST_F(ParseFuzz, TokenizerNeverFails)
{
    // A run with its own length takes its seed from the clock and so tries new inputs; the
    // ordinary run repeats the same generator sequence.
    std::mt19937 rng(fuzz_seconds(0) ? static_cast<unsigned>(std::time(nullptr)) : 12345u);
    const char* sets[] = {tok_delims_std, tok_delims_nominus, tok_delims_notilde, tok_delims_varlist,
                          tok_delims_dot, tok_delims_file,    tok_delims_blank};
    std::vector<char> buf(700);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(fuzz_seconds(2));
    int rounds = 0;
    // The second condition guarantees 200 rounds even when a slow build uses up the time first.
    while (std::chrono::steady_clock::now() < deadline || rounds < 200) {
        ++rounds;
        // Every fiftieth text may reach 1500 bytes, well past the 503 characters a token may have.
        std::string text = random_text(rng, rounds % 50 == 0 ? 1500 : 120);
        tok_begin(text.c_str());
        for (int k = 0; k < 400; ++k) {
            // Values 3 to 5 all read a plain token, so that is about half of the steps. The other
            // calls come in random order, so tok_unget may also run before any token was read.
            int what = static_cast<int>(rng() % 6);
            const char* set = sets[rng() % 7];
            if (what == 0) {
                // The capacity varies from 1 to 700 and never exceeds the buffer.
                tok_next_grouped(buf.data(), 1 + rng() % buf.size(), set, rng() % 2);
            } else if (what == 1) {
                tok_unget();
            } else if (what == 2) {
                tok_quoted_span(nullptr, nullptr, nullptr, nullptr);
            } else {
                const char* t = tok_next(set);
                ASSERT_LE(std::strlen(t), 503u);
                // Leaves the loop only about one time in four at an empty token, so reading on
                // past the end is exercised too.
                if (t[0] == '\0' && rng() % 4 == 0)
                    break;
            }
        }
        char dst[500];
        // The loop above has moved the tokenizer on, so the text is started again for the file
        // name parser.
        tok_begin(text.c_str());
        (void)tok_filespec(dst);  // any result will do: the fuzz looks for crashes
        int flag = 0;
        // Tries every position as a start. The conditions keep to what the helpers are given: a
        // pointer at the opening character of a group or quote.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char* p = text.c_str() + i;
            if (*p == '(' || *p == '[')
                tok_skip_group(p, &flag);
            if (*p == '"')
                tok_skip_quote(p, &flag);
            if (*p == '`' && p[1] == '"')
                tok_skip_cquote(p, &flag);
        }
    }
}

TEST_F(ParseFuzz, ParsersNeverFail)
{
    std::mt19937 rng(fuzz_seconds(0) ? static_cast<unsigned>(std::time(nullptr)) : 777u);
    out_capture cap;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(fuzz_seconds(3));
    int rounds = 0, operated = 0;
    while (std::chrono::steady_clock::now() < deadline || rounds < 200) {
        // True for round 0 as well, so there is data before the first parse. Rebuilding every 40
        // rounds limits what earlier rounds can leave behind.
        if (rounds % 40 == 0) {
            ds_freearea();
            ASSERT_EQ(ds_layout(ds_memsettings.memory), 0);
            make_data({{"a", DS_FLOAT}, {"b", DS_INT}, {"x1", DS_DOUBLE}, {"x2", DS_BYTE}, {"s", 4}}, 6);
            for (int i = 1; i <= 6; ++i) {
                ds_putnum(1, i, i == 4 ? 5 : i);  // the time variable, with a gap
                ds_putnum(3, i, i * 1.5);
            }
            ds_charset("_dta", "_TStvar", "a");
            // The sort list is written directly, variable 1 and then a closing 0, with no sort
            // run. This fits because the values stored in variable 1 never decrease.
            ds_vartab.srt[0] = 1;
            ds_vartab.srt[1] = 0;
        }
        ++rounds;
        std::string text = rounds % 2 ? random_text(rng, 100) : random_line(rng);
        // The reset comes before the random settings, so nothing from the previous round's
        // specification remains in fields not set here.
        prs_spec_reset();
        prs_cmd.spec_if = prs_notallowed;
        prs_cmd.spec_tsops = rng() % 2 ? 0 : 3;
        prs_cmd.spec_existing = rng() % 4 == 0 ? 0 : 1;
        prs_cmd.spec_skip = 1;
        prs_cmd.spec_in = static_cast<unsigned char>(rng() % 3);
        prs_cmd.spec_using = static_cast<unsigned char>(rng() % 4);
        prs_cmd.spec_options = rng() % 2 ? 0 : 3;
        prs_cmd.spec_trailing = static_cast<unsigned char>(rng() % 2);
        int rc = parse(text);
        // The getters run only after a successful parse with options allowed. Their results are
        // ignored; the small buffers are there so that a write past a limit shows up under the
        // sanitizers.
        if (rc == 0 && prs_cmd.spec_options == 0) {
            double nums[4];
            int vars[4];
            char words[20];
            prs_opt_onoff("a", 1, 0);
            prs_opt_int("b", 1, 0);
            prs_opt_numlist("c", 1, nums, 4, true);
            prs_opt_varlist("d", 1, vars, 4);
            prs_opt_words("e", 1, words, sizeof words, 2);
            prs_opt_check();
        }
        if (rc == 0 && prs_cmd.vl_nops > 0) {
            ++operated;
            // Entries of the list count from 0, observations from 1.
            for (int i = 0; i < prs_cmd.vl_count; ++i)
                for (int t = 1; t <= ds_nobs(); ++t)
                    prs_vl_value(i, t);
            if (rng() % 4 == 0)
                prs_vl_materialize();
        }
        if (rc == 0) {
            for (int i = 0; i < prs_cmd.vl_count; ++i) {
                prs_vl_name(i);
                // Only entries with a positive variable number are abbreviated, to widths from 5
                // to 14.
                if (prs_vl_var(i) > 0)
                    prs_tsvar_abbrev(prs_vl_name(i), 5 + static_cast<int>(rng() % 10));
            }
        }
        prs_tsop rec;
        // A global switch, so it is set back to false after the call; otherwise the parse of the
        // next round would run with it still on.
        prs_tsop_quiet = rng() % 2;
        prs_tsop_parse(rec, text.c_str());
        prs_tsop_quiet = false;
        // Keeps the captured output from growing over thousands of rounds.
        cap.clear();
    }
    ds_charset("_dta", "_TStvar", "");
    EXPECT_GT(operated, 0);  // the run reached the operated-value code
}

}  // namespace
