// The haver command: describe lists the series of a Haver database, use
// loads them with a time variable that follows their frequency.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zanto/core/made_number.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "haver_private.h"
#include "dta_private.h"


namespace {

// The line after the subcommand: series names, the database and options.
struct haver_line {
    std::vector<std::string> names;
    std::string path;
};

// Splits at a word "using" before the options: the names before it; the file
// after it (or the first word when there is no "using").  The standard parser
// then reads the file and the options.
int parse_line(const std::string& rest, haver_line& out)
{
    // Each word keeps its start offset, so that the text from "using" onwards can be passed on
    // unchanged, options included.
    std::vector<std::pair<std::size_t, std::string>> words;  // start, word
    std::size_t p = 0, options = rest.size();
    while (p < rest.size()) {
        while (p < rest.size() && rest[p] == ' ')
            ++p;
        if (p >= rest.size())
            break;
        // The options start at the first comma outside quotes. Stopping here keeps a "using"
        // inside an option from being taken for the separator.
        if (rest[p] == ',') {
            options = p;
            break;
        }
        std::size_t e = p;
        // A quoted word runs to its closing quote, or to the end of the line when there is none,
        // so a path with blanks or commas stays one word. The quotes stay in the word, so a quoted
        // "using" does not match the bare word below.
        if (rest[p] == '"') {
            e = rest.find('"', p + 1);
            e = e == std::string::npos ? rest.size() : e + 1;
        } else {
            while (e < rest.size() && rest[e] != ' ' && rest[e] != ',')
                ++e;
        }
        words.emplace_back(p, rest.substr(p, e - p));
        p = e;
    }
    std::string parse;
    // The first bare "using" splits the line: a b using "my db", clear gives the names a and b and
    // leaves using "my db", clear for the parser.
    const auto u = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.second == "using"; });
    if (u != words.end()) {
        for (auto w = words.begin(); w != u; ++w)
            out.names.push_back(w->second);
        parse = rest.substr(u->first);
    } else {
        // Without "using" the names stay empty, which wanted() takes as all series: mydb, clear
        // becomes using mydb, clear.
        parse = "using " + rest;
    }
    (void)options;
    if (out.names.size() > std::size_t(HAVER_MAXSERIES))
        return err_msg(RC_TOOMANYVARS);
    static std::string text;  // the options are read from it after the parse
    text = parse;
    // The callers look up their options only after this function has returned, so the text must
    // outlive it; a local string would be gone by then. The next call overwrites it.
    tok_begin(text.c_str());
    if (const int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    out.path = prs_cmd.using_name;
    if (out.path.size() > 497)
        return err_msg(RC_SYNTAX);
    return 0;
}

// An empty list of names selects every series; otherwise the match is exact, including case.
bool wanted(const haver_line& l, const std::string& name)
{
    return l.names.empty() || std::find(l.names.begin(), l.names.end(), name) != l.names.end();
}

// Cuts a text to limit characters: its first limit - 2 and "..".
std::string cut(const std::string& s, std::size_t limit)
{
    // A text of exactly limit characters is kept whole. With limit 15, a text of 20 characters
    // becomes its first 13 and the two dots. The limit must be at least 2, or the unsigned
    // subtraction below wraps.
    if (s.size() <= limit)
        return s;
    return s.substr(0, limit - 2) + "..";
}

// Converts the first and last date codes to time values, formats both in the display format of the
// frequency and joins them with sep, at most 99 characters in all.
std::string timespan(const haver_series& s, const char* sep)
{
    const int freq = s.freq();
    std::string a, b;
    nfmt_formatto(haver_freqformat(freq), haver_code2time(s.first(), freq), a);
    nfmt_formatto(haver_freqformat(freq), haver_code2time(s.last(), freq), b);
    // Strips leading blanks only. An all-blank text needs its own case, since substr throws when
    // started at npos.
    const auto trim = [](std::string x) {
        const std::size_t k = x.find_first_not_of(' ');
        return k == std::string::npos ? std::string() : x.substr(k);
    };
    return (trim(a) + sep + trim(b)).substr(0, 99);
}

// Pads on the right up to width. A longer text is printed in full without a gap, so callers that
// need fixed columns cut it first; a width of 0 means no padding.
void padded(const std::string& s, std::size_t width, bool result)
{
    out_textin(result ? OUT_RESULT : OUT_TEXT, s);
    out_class = OUT_TEXT;  // kept on purpose: the caller's prints go on in the text class
    if (s.size() < width)
        out_spaces(int(width - s.size()));
}

// Each cut limit is below its column width, so at least two blanks separate the columns. The
// widths 13, 18, 22, 13 and 7 plus the last 6 characters make 79, the length of the rules around
// the table.
int describe_row(const std::string& name, const std::string& desc, const std::string& span, const std::string& freq,
                 const std::string& group, const std::string& source, bool head)
{
    padded(cut(name, 9), 13, !head);
    padded(cut(desc, 15), 18, false);
    padded(cut(span, 19), 22, false);
    padded(cut(freq, 10), 13, false);
    padded(cut(group, 5), 7, false);
    out_text(cut(source, 6));
    return out_nl();
}

// Two columns of the detail block: the left 40 characters wide.
void detail_pair(const std::string& l1, const std::string& v1, const std::string& l2, const std::string& v2)
{
    out_textin(OUT_TEXT, l1);
    // The value gets what the label leaves of the 40 characters: "        Group: " takes 15, so
    // the value is padded to 25. The test keeps the unsigned subtraction from wrapping for a long
    // label.
    padded(v1, 40 > l1.size() ? 40 - l1.size() : 0, true);
    out_text(l2);
    padded(v2, 0, true);
    out_nl();
}

// The heading is 79 wide like its rules: the name in 12 columns, then the description set flush
// right in the other 67 by printing its blanks first.
void describe_series(const haver_series& s)
{
    out_markupin(OUT_TEXT, "{hline 79}\n");
    const std::string name = s.name(), desc = cut(s.description(), 67);
    padded(name, 12, true);
    if (desc.size() < 67)
        out_spacesin(OUT_RESULT, int(67 - desc.size()));
    out_textin(OUT_RESULT, desc);
    out_nl();
    out_markupin(OUT_TEXT, "{hline 79}\n");
    detail_pair("        Frequency: ", haver_freqname(s.freq()), "Time span: ", timespan(s, " - "));
    detail_pair("        Group: ", s.group(), "Number of Observations: ", std::to_string(s.nobs()));
    detail_pair("        Source: ", s.source(), "Date Modified: ", haver_moddate(s));
    detail_pair("        Agg Type: ", std::to_string(s.aggtype()), "Decimal Precision: ", std::to_string(s.decprec()));
    detail_pair("        Difference Type: ", std::to_string(s.diftype()), "Magnitude: ", std::to_string(s.magnitude()));
    out_text("        Data Type: ");
    padded(s.datatype(), 0, true);
    out_nl();
}

// A failed close is only reported; it does not change the return code of the command.
void close_db()
{
    if (haver_state.DLXCloseDatabase() != 0)
        out_errline("bad connection close\n");
}

int haver_describe(const std::string& rest)
{
    haver_line l;
    if (const int rc = parse_line(rest, l))
        return rc;
    const bool detail = prs_opt_find(false, 3, "detail") != 0;
    if (const int rc = prs_opt_check())
        return rc;
    // The database is opened only after the options have passed, so the earlier returns have
    // nothing to close.
    if (haver_state.DLXOpenDatabase(l.path.c_str()) != 0)
        return err_file(601, l.path.c_str());
    out_nlin(OUT_TEXT);
    if (!detail) {
        // Builds a clickable command that loads the same selection: names A and B give haver use A
        // B using "path", clear. Without names the word "using" is left out, a form parse_line
        // also accepts.
        std::string link = "haver use ";
        for (const std::string& n : l.names)
            link += n + " ";
        if (!l.names.empty())
            link += "using ";
        out_text("Dataset:      ");
        out_textin(OUT_RESULT, l.path);
        out_markupin(OUT_TEXT, " ({zanto `\"" + link + "\"" + l.path + "\", clear\"':use})\n");
        out_qtx("{hline 79}\n");
        describe_row("Variable", "Description", "Time span", "Format", "Group", "Source", true);
        out_qtx("{hline 79}\n");
    }
    auto s = std::make_unique<haver_series>();
    std::string previous;
    int rc = 0;
    while (haver_state.DLXGetNextVar(0, previous.c_str(), s->rec) == 0) {
        // The name just read tells the library where to go on, starting from an empty name. It
        // must be taken before the test for wanted names, or a skipped series would leave the
        // position where it was.
        previous = s->name().substr(0, 9);
        if (!wanted(l, s->name()))
            continue;
        if (detail) {
            describe_series(*s);
            out_nl();
        } else {
            describe_row(s->name(), s->description(), timespan(*s, "-"), haver_freqname(s->freq()), s->group(),
                         s->source(), false);
        }
        // Leaves the loop rather than the function, so that the database is still closed; the
        // nonzero rc also suppresses the closing rule.
        if (break_rc) {
            rc = break_rc;
            break;
        }
    }
    if (!detail && rc == 0)
        out_qtx("{hline 79}\n");
    close_db();
    return rc;
}

// Adds the time variable as the last variable, so the caller finds its number with ds_nvar() right
// afterwards. The fallback from "time" to "t" applies only when no name was given; a given name
// that var_add refuses ends the command.
int haver_maketimevar(const std::string& tvar)
{
    std::string name = tvar;
    if (name.empty()) {
        name = "time";
        if (var_find("time")) {
            out_errline("Time variable \"time\" is already defined, trying \"t\".\n");
            name = "t";
            if (var_find("t")) {
                out_errline("Time variable \"t\" is also defined.\n");
                out_errline("You will have to specify time variable name with the \"tvar\" option.\n");
                return 1;
            }
        }
    }
    if (const int rc = var_add(name.c_str(), DS_DOUBLE))
        return rc;
    const int v = ds_nvar();
    var_setlabel(v, "Timeseries Variable");
    ds_charset("_dta", "_TStvar", name.c_str());
    ds_charset("_dta", "tis", name.c_str());
    ds_charset("_dta", "_TSitrvl", "1");
    return 0;
}

// hmissing_given tells a replacement value of 0 from no option at all. range holds the text of tin
// or twithin, and inclusive is false for twithin.
struct use_options {
    bool fill = false;
    bool hmissing_given = false;
    double hmissing = 0;
    std::string tvar, range;
    bool inclusive = true;
};

// Renames a series whose name is not a valid name: var0, var1, ...
int fix_name(haver_series& s)
{
    const std::string old = s.name();
    if (lex_chkname(old.c_str(), true) == 0)
        return 0;
    // Tries var0 up to var2047 and then gives up with 900. The new name is stored in the series
    // itself, so load_series uses it for the variable and its characteristics.
    for (int k = 0;; ++k) {
        if (k > 2047)
            return err_msg(900);
        const std::string n = "var" + std::to_string(k);
        if (varname_lookup(n.c_str(), 0, true) > 0) {
            s.set_name(n);
            out_textin(OUT_TEXT, "\"" + old + "\" has been renamed to \"" + n + "\"\n");
            return 0;
        }
    }
}

// Creates one variable for each wanted series, in database order, and reads no observations yet.
// As haver_use starts with an empty dataset, loaded[k] belongs to variable k + 1, which use_body
// relies on. An error can leave variables behind; haver_use clears them.
int load_series(const haver_line& l, const use_options& o, std::vector<std::unique_ptr<haver_series>>& loaded)
{
    auto s = std::make_unique<haver_series>();
    std::string previous;
    int freq = 0;
    while (haver_state.DLXGetNextVar(0, previous.c_str(), s->rec) == 0) {
        // Taken before fix_name can change the name, because the library knows the series only by
        // its original one. The match with the wanted names uses the original name too.
        previous = s->name().substr(0, 9);
        if (!wanted(l, s->name()))
            continue;
        if (loaded.size() >= std::size_t(HAVER_MAXSERIES))
            return err_msg(RC_TOOMANYVARS);
        if (const int rc = fix_name(*s))
            return rc;
        if (const int rc = var_add(s->name().c_str(), DS_DOUBLE))
            return rc;
        const int v = ds_nvar();
        var_setlabel(v, s->description().substr(0, 80).c_str());
        const std::string vn = s->name();
        ds_charset(vn.c_str(), "DateTimeMod", haver_moddate(*s).c_str());
        ds_charset(vn.c_str(), "Magnitude", std::to_string(s->magnitude()).c_str());
        ds_charset(vn.c_str(), "DecPrecision", std::to_string(s->decprec()).c_str());
        ds_charset(vn.c_str(), "DifType", std::to_string(s->diftype()).c_str());
        ds_charset(vn.c_str(), "AggType", std::to_string(s->aggtype()).c_str());
        ds_charset(vn.c_str(), "DataType", s->datatype().c_str());
        ds_charset(vn.c_str(), "Group", s->group().c_str());
        ds_charset(vn.c_str(), "Source", s->source().c_str());
        // The first series sets the frequency for all. Only the code divided by 10 has to agree:
        // 41 and 45 go together, 41 and 51 do not.
        if (loaded.empty()) {
            freq = s->freq();
        } else if (s->freq() / 10 != freq / 10) {
            out_errline("Frequencies of variables(Weekly, Annual, Daily, etc.) must be consistent.\n");
            return 451;
        }
        loaded.push_back(std::move(s));
        // The record has moved into loaded and s is now null, so the next call to the library
        // needs a new one to write to.
        s = std::make_unique<haver_series>();
    }
    (void)o;
    return 0;
}

// Builds the dataset in a fixed order: series variables, time variable, date range, observations,
// then values. It returns errors without cleaning up, since haver_use closes the database and
// clears the data.
int use_body(const haver_line& l, const use_options& o)
{
    std::vector<std::unique_ptr<haver_series>> loaded;
    if (const int rc = load_series(l, o, loaded))
        return rc;
    if (loaded.empty())
        return err_msg(104);
    if (!l.names.empty() && loaded.size() < l.names.size()) {
        if (l.names.size() - loaded.size() >= 2)
            out_textin(OUT_TEXT,
                       "Some variables specified could not be loaded, because they \ndid not exist in database.\n");
        else
            out_textin(OUT_TEXT, "A variable specified could not be loaded, because it did not exist in database.\n");
    }
    const int freq = loaded.front()->freq();
    if (const int rc = haver_maketimevar(o.tvar))
        return rc;
    // The time variable comes after the series, so the series are variables 1 to nseries and the
    // loops over them leave it alone.
    const int tvar = ds_nvar();
    // Variable numbers start at 1, the format table at 0.
    std::snprintf(ds_vartab.fmt[tvar - 1], NFMT_BUFLEN, "%s", haver_freqformat(freq));
    haver_range r;
    if (const int rc = haver_parserange(o.range, freq, o.inclusive, tvar, r))
        return rc;
    // Equal bounds are refused as well. With only one bound given there is nothing to compare.
    if (r.has_lower && r.has_upper && !(r.lower < r.upper)) {
        out_errline("Invalid date range specification\n");
        out_errline("Upper bound must be greater than lower bound\n");
        return RC_SYNTAX;
    }
    // The dataset covers all series together: spans of 10 to 20 and 15 to 30 give 10 to 30.
    double start = 0, end = 0;
    for (std::size_t k = 0; k < loaded.size(); ++k) {
        const haver_series& s = *loaded[k];
        const double f = haver_code2time(s.first(), s.freq()), h = haver_code2time(s.last(), s.freq());
        start = k ? std::min(start, f) : f;
        end = k ? std::max(end, h) : h;
    }
    // The bounds can only narrow the span: a lower bound of 18 turns 10 to 30 into 18 to 30, while
    // one of 5 changes nothing.
    if (r.has_lower)
        start = std::max(start, r.lower);
    if (r.has_upper)
        end = std::min(end, r.upper);
    // Both ends count, so 18 to 30 is 13 observations. The negated test below also refuses a span
    // that is not a number.
    const double span = end - start + 1;
    if (!(span >= 0)) {
        out_errline("Invalid date range specification\n");
        out_errline("No data for selected time span\n");
        return RC_SYNTAX;
    }
    const double maxobs = double(ds_maxobs()) - 1;
    if (span > maxobs) {
        // The span is capped before the conversion, as a double beyond the range of int has no
        // defined result. Should the check return 0, RC_SYNTAX still makes the command fail.
        const int rc = prs_check_irange("obs", span > 2147483647.0 ? 2147483647 : int(span), 0, int(maxobs));
        out_errline("As a possible solution, try increasing memory using -set memory-\n");
        return rc ? rc : RC_SYNTAX;
    }
    const int count = int(span);
    // Room is kept for one observation more than needed: 100 observations with mobs at 100 grow it
    // by 1. Success is judged by mobs afterwards, not by the return code alone.
    if (count >= ds_obsarea.mobs) {
        const int rc = ds_growobs(count - ds_obsarea.mobs + 1);
        if (count >= ds_obsarea.mobs)
            return err_msg(rc ? rc : 901);
    }
    ds_obsarea.nobs = count;
    // Every cell starts as missing, so periods outside the span of a shorter series need no
    // further care. The time value is written after the inner loop, which also covers its column.
    for (int i = 1; i <= count; ++i) {
        for (int v = 1; v <= ds_nvar(); ++v)
            ds_putnum(v, i, DS_MISSING);
        ds_putnum(tvar, i, start + (i - 1));
    }
    const int nseries = int(loaded.size());
    // All series are read before the first is placed, so a read error returns before any
    // placement.
    for (auto& s : loaded)
        if (const int rc = haver_loaddata(*s, r, l.path))
            return rc;
    haver_state.cursor = 1;
    for (int k = 0; k < nseries; ++k)
        haver_placeseries(*loaded[std::size_t(k)], k + 1, tvar);
    // Recorded before the marker variable is added, so that setting nvar back to it at the end
    // removes the marker.
    ds_obsarea.nvar_committed = ds_nvar();

    // Observations without any value are dropped unless `fill`; the values
    // the library marks as missing become hmissing() or ".".  A value the
    // library gave at or above "." (9e307, an infinity) is ".", as every
    // number read from outside is; it was a value, so its observation stays.
    const double replacement = o.hmissing_given ? o.hmissing : DS_MISSING;
    // Cells no series filled already hold "." and are left alone; hmissing() replaces only those
    // holding DS_MISSZ. The time variable is not touched.
    const auto fix_missing = [&](int i) {
        for (int v = 1; v <= nseries; ++v) {
            const double x = ds_getnum(v, i);
            if (x == DS_MISSZ)
                ds_putnum(v, i, replacement);
            else if (x != DS_MISSING && ds_madenum(x) == DS_MISSING)
                ds_putnum(v, i, DS_MISSING);
        }
    };
    if (o.fill) {
        for (int i = 1; i <= count; ++i)
            fix_missing(i);
        return 0;
    }
    const int mark = var_addtemp(DS_LONG, false);
    if (mark < 0)
        return 0;  // nothing is dropped; the marked values stay
    int kept = 0;
    for (int i = 1; i <= count; ++i) {
        // The test for an empty observation must come before fix_missing. A value marked as
        // missing counts as a value here; once turned into ".", it would make its observation look
        // empty and be dropped.
        bool empty = true;
        for (int v = 1; v <= nseries && empty; ++v)
            if (ds_getnum(v, i) != DS_MISSING)
                empty = false;
        ds_putlong(mark, i, empty ? 1 : 0);
        if (!empty)
            ++kept;
        fix_missing(i);
    }
    // The marker must still exist here, with 1 for observations to drop and 0 for those to keep;
    // it can go only after the compaction. kept is the number of zeros.
    obs_compactmarked(mark, kept);
    ds_obsarea.nobs = kept;
    ds_obsarea.nvar = ds_obsarea.nvar_committed;  // the marker variable goes
    ds_relayout(1, kept);
    return 0;
}

int haver_use(const std::string& rest)
{
    {
        // clear has to be dealt with before the test for data in memory, so the line is scanned
        // once ahead of the real parse. The block ends the guard before parse_line starts its own
        // scan.
        tok_posguard keep;
        tok_begin(rest.c_str());
        prs_clear_first();
    }
    if (ds_nvar() > 0 || ds_nobs() > 0)
        return err_msg(18);
    haver_line l;
    if (const int rc = parse_line(rest, l))
        return rc;
    use_options o;
    // The result is not needed, since prs_clear_first has already run.
    prs_opt_find(false, 5, "clear");
    o.fill = prs_opt_find(false, 2, "fill") != 0;
    char buf[504];
    // The options share one buffer, so each value is copied to its own string before the next call
    // overwrites it.
    prs_opt_string("tvar", 2, buf, 33);
    o.tvar = lex_trim(buf);
    prs_opt_string("hmissing", 2, buf, sizeof buf);
    const std::string hm = lex_trim(buf);
    prs_opt_string("tin", 2, buf, sizeof buf);
    const std::string tin = buf;
    prs_opt_string("twithin", 2, buf, sizeof buf);
    const std::string twithin = buf;
    if (const int rc = prs_opt_check())
        return rc;
    if (!hm.empty()) {
        if (lex_atod(hm.c_str(), &o.hmissing, true) != 0) {
            out_errline("incorrectly specified missing value\n");
            return RC_SYNTAX;
        }
        o.hmissing_given = true;
    }
    if (!tin.empty() && !twithin.empty()) {
        out_errline("tin and twithin are mutually exclusive options\n");
        return RC_SYNTAX;
    }
    // After the test above at most one of the two is set. With neither, the range is empty and
    // inclusive is true.
    o.range = !twithin.empty() ? twithin : tin;
    o.inclusive = twithin.empty();
    if (haver_state.DLXOpenDatabase(l.path.c_str()) != 0)
        return err_file(601, l.path.c_str());
    const int rc = use_body(l, o);
    close_db();
    // A failure part way may leave variables without values, so the dataset is emptied. It was
    // empty before loading began, so no earlier data is lost.
    if (rc) {
        ds_clear(false);
        return rc;
    }
    ds_obsarea.changed = true;
    const bool blank = l.path.find(' ') != std::string::npos;
    out_textin(OUT_TEXT, "(data from " + (blank ? "\"" + l.path + "\"" : l.path) + " loaded)\n");
    return 0;
}

}  // namespace

int cmd_haver(int)
{
    tok_stateguard guard;
    // The library comes first because both subcommands call it through haver_state; if it cannot
    // be loaded, the subcommand is not even read.
    if (const int rc = haver_loadlib())
        return rc;
    const std::string word = tok_next(tok_delims_std);
    // Copied because parse_line starts a new scan on its own text. A null rest becomes an empty
    // string, as std::string cannot be built from null.
    const std::string rest = tok_rest() ? tok_rest() : "";
    if (word.empty())
        return err_msg(RC_SYNTAX);
    // "use" must be written in full, while "describe" may be abbreviated.
    if (word == "use")
        return haver_use(rest);
    if (prs_isabbrev(word.c_str(), "describe", 3))
        return haver_describe(rest);
    return err_notallowed(word.c_str());
}
