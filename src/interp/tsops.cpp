// Time-series operators: L (lag), F (lead), D (difference) and S (seasonal
// difference) written as a prefix with a period (L2D.gdp).  Parses and prints
// operator records, interns them per varlist parse, reads operator elements of
// a varlist (with number lists and parenthesised variable lists), checks the
// dataset's time settings, computes operated values and materialises operated
// elements into scratch variables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/argparse.h"
#include "zanto/chars.h"
#include "zanto/lex.h"
#include "zanto/parse.h"
#include "zanto/paths.h"
#include "zanto/results.h"
#include "parse_internal.h"


// Reads time-series operators into small records and computes the values they stand for. A record
// holds one net lag, one order of difference and a sorted list of seasonal lags. Interned records
// sit once each in prs_cmd.tsops, and a varlist element refers to one by a number from 1, with 0
// for none. Evaluation goes from the element through its record to a search for partner
// observations, which needs the time and panel variables that prs_tsset_load sets and a dataset
// sorted by them. While this flag is set, quiet_or returns 1 instead of reporting.
bool prs_tsop_quiet = false;

namespace {

// The text functions return pointers to these static buffers, so a later call overwrites an
// earlier result. Copy the text before asking for another.
char tsop_textbuf[200];
char tsvar_textbuf[300];

// Outside quiet mode the reporting function gets the offending text, and its return value becomes
// the result.
int quiet_or(int code, int (*report)(const char*), const std::string& context)
{
    if (prs_tsop_quiet) return 1;
    return report(context.c_str());
}

// Reads the count after an operator letter: an optional "-" and digits; no
// digits means 1.  False when the count is malformed or out of range.
bool read_count(const std::string& s, std::size_t& i, long long& count)
{
    bool neg = false;
    if (i < s.size() && s[i] == '-') {
        neg = true;
        ++i;
    }
    std::size_t b = i;
    // Summing in a double keeps a long run of digits from wrapping around before the range test
    // below.
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (i == b) {
        // A minus sign must be followed by digits, while a bare letter means 1.
        if (neg) return false;
        count = 1;
        return true;
    }
    if (neg) v = -v;
    // Both bounds are excluded, so the accepted counts run from -2147483647 to 2147483646 and can
    // be stored in 32 bits.
    if (!(v > -2147483648.0 && v < 2147483647.0)) return false;
    count = static_cast<long long>(v);
    return true;
}

bool is_string_var(int v) { return ds_isstrtype(var_type(v)); }

// Observation of the current group range whose panel value is p and time
// value tm; 0 when none.
int find_key(double p, double tm)
{
    const prs_cmdline& c = prs_cmd;
    int lo = c.grp_first < 1 ? 1 : c.grp_first;
    int hi = c.grp_last > ds_nobs() ? ds_nobs() : c.grp_last;
    const int pv = c.ts_pvar, tv = c.ts_tvar;
    // A binary search, which relies on ascending order of panel and then time within the range;
    // prs_tsset_load refuses a dataset that is not sorted by these variables.
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        double mp = pv ? ds_getnum(pv, mid) : 0;
        double mt = ds_getnum(tv, mid);
        // The panel decides first, and time counts only within the same panel. Without a panel
        // variable time alone decides.
        bool less = pv && mp != p ? mp < p : mt < tm;
        bool equal = (!pv || mp == p) && mt == tm;
        if (equal) return mid;
        if (less) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0;
}

// Observation whose time value is `offset` periods before that of obs (tm,
// panel value p), within the current group range; 0 when none.
int find_from(int obs, double tm, double p, double offset)
{
    const prs_cmdline& c = prs_cmd;
    // For observation 10 at time 2005 and an offset of 2, the key is 2003 and the first guess is
    // observation 8. A negative offset looks ahead in time.
    const double key = tm - offset;
    // First guess: the observation `offset` rows away, which is the match
    // whenever the series has no gaps.
    const double g = static_cast<double>(obs) - offset;
    if (g >= c.grp_first && g <= c.grp_last && g >= 1 && g <= ds_nobs()) {
        const int gi = static_cast<int>(g);
        // The guess counts only if time and panel both match. Across a gap or a panel boundary it
        // fails, and the search decides.
        if (ds_getnum(c.ts_tvar, gi) == key && (!c.ts_pvar || ds_getnum(c.ts_pvar, gi) == p)) return gi;
    }
    return find_key(p, key);
}

// An offset of 0 returns obs without needing a time variable. In the other cases 0 means no
// partner, because there is no time variable, obs is outside the dataset, its time value is
// missing, or no observation has the wanted time.
int find_offset(int obs, double offset)
{
    if (offset == 0) return obs;
    const prs_cmdline& c = prs_cmd;
    if (c.ts_tvar <= 0 || obs < 1 || obs > ds_nobs()) return 0;
    double tm = ds_getnum(c.ts_tvar, obs);
    if (ds_ismissing(tm)) return 0;
    double p = c.ts_pvar ? ds_getnum(c.ts_pvar, obs) : 0;
    return find_from(obs, tm, p, offset);
}

// Appends the elements of one operator element: for every variable, for
// every number of the list (or once), the operator text prefix + number +
// suffix followed by the variable's own operators.
int expand_element(const std::string& opprefix, const std::vector<int>* numbers,
                   const std::string& opsuffix, const std::string& varpart)
{
    // The shared tokenizer is about to be pointed at a local string, so the caller's position has
    // to be kept across this function.
    tok_posguard keep;
    std::string vars = varpart;
    tok_begin(vars.c_str());
    // The names are copied out before any is processed, so the steps below do not depend on the
    // tokenizer's state.
    std::vector<std::string> names;
    for (;;) {
        const char* t = tok_next(tok_delims_notilde);
        if (t[0] == '\0') break;
        names.emplace_back(t);
    }
    for (const std::string& nm : names) {
        // A variable inside the parentheses may carry operators of its own. L2.(L.gdp) gives the
        // text L2..L, and since the parser drops periods and adds lags, the record is a lag of 3.
        std::string ownops;
        std::string base = nm;
        std::size_t dot = nm.find('.');
        if (dot != std::string::npos) {
            ownops = nm.substr(0, dot);
            base = nm.substr(dot + 1);
        }
        int v = prs_varname_find(base.c_str());
        // A negative result from the lookup is an error code with its sign changed; the same
        // convention is used at the other lookups.
        if (v < 0) return -v;
        if (is_string_var(v)) {
            std::string msg = base + ":  may not use time-series operators on string variables";
            prs_errtext(msg.c_str());
            return 109;
        }
        const std::size_t reps = numbers ? numbers->size() : 1;
        // Numbers vary fastest: L(1/2).(a b) appends L1 of a, L2 of a, L1 of b and L2 of b. An
        // error partway leaves the elements appended so far in the varlist.
        for (std::size_t k = 0; k < reps; ++k) {
            std::string text = opprefix;
            if (numbers) text += std::to_string((*numbers)[k]);
            text += opsuffix;
            if (!ownops.empty()) text += "." + ownops;
            prs_tsop rec;
            if (int rc = prs_tsop_parse(rec, text.c_str())) return rc;
            if (int rc = prs_vl_append(v, &rec)) return rc;
        }
    }
    return 0;
}

}  // namespace

// Adds up the operators of a text into one record, ignoring letter case. For L2.F.D the lag is 2 -
// 1 = 1 and the difference 1, so the canonical text is LD. The record is meaningful only when 0 is
// returned, because some errors leave it partly filled.
int prs_tsop_parse(prs_tsop& rec, const char* text)
{
    rec = prs_tsop{};
    std::string s;
    // Periods and blanks carry no meaning between operators, so L.L2 and LL2 read the same.
    for (const char* p = text; *p; ++p)
        if (*p != '.' && *p != ' ') s += *p;
    long long lag = 0, diff = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char letter = s[i++];
        long long count = 0;
        if (!read_count(s, i, count)) return quiet_or(198, err_opinvalid, s);
        switch (letter) {
        case 'L': case 'l': lag += count; break;
        // A lead is a negative lag, so F2 and L-2 give the same record.
        case 'F': case 'f': lag -= count; break;
        case 'D': case 'd':
            if (count < 0) return quiet_or(198, err_opinvalid, s);
            // The message names the largest difference; the total order is
            // held to it too, so that D.D.D... cannot ask for a difference
            // of an order that no dataset could supply.
            if (count > 20 || diff + count > 20) return quiet_or(198, err_tsop_diff, s);
            diff += count;
            break;
        case 'S': case 's': {
            if (count < 0) return quiet_or(198, err_opinvalid, s);
            // Keeps the insertion below within the eight seasonal lags that the code stores and
            // prints.
            if (rec.nseas >= 8) return quiet_or(1000, err_optoolong, s);
            int k = rec.nseas;
            // Inserts the lag in ascending order, so that S12S4 and S4S12 become the same record
            // and share one entry when interned.
            while (k > 0 && rec.seas[k - 1] > count) {
                rec.seas[k] = rec.seas[k - 1];
                --k;
            }
            rec.seas[k] = static_cast<std::int32_t>(count);
            ++rec.nseas;
            break;
        }
        default: return quiet_or(198, err_opinvalid, s);
        }
        // The sums must stay within 32 bits; beyond that the canonical text
        // would be too long anyway.
        if (lag < -2147483647LL || lag > 2147483647LL || diff > 2147483647LL)
            return quiet_or(1000, err_optoolong, s);
    }
    rec.lag = static_cast<std::int32_t>(lag);
    rec.diff = static_cast<std::int32_t>(diff);
    std::string canon = prs_tsop_text(&rec, false);
    // The canonical text, without its period, may have at most 19 characters. On failure the
    // record is cleared, and canon still holds the text for the message because it is a copy.
    if (canon.size() >= 20) {
        rec = prs_tsop{};
        return quiet_or(1000, err_optoolong, canon);
    }
    return 0;
}

// Writes the operators in a fixed order, lag or lead, then D, then S, leaving out a count of 1. A
// record without operators gives an empty text, without the period even when one is asked for.
const char* prs_tsop_text(const prs_tsop* rec, bool with_period)
{
    std::string t;
    if (rec && !prs_tsop_iszero(*rec)) {
        long long lag = rec->lag;
        if (lag > 0) {
            t += 'L';
            if (lag >= 2) t += std::to_string(lag);
        } else if (lag < 0) {
            t += 'F';
            if (-lag >= 2) t += std::to_string(-lag);
        }
        if (rec->diff > 0) {
            t += 'D';
            if (rec->diff > 1) t += std::to_string(rec->diff);
        }
        for (int k = 0; k < rec->nseas && k < 8; ++k) {
            t += 'S';
            if (rec->seas[k] > 1) t += std::to_string(rec->seas[k]);
        }
        if (with_period) t += '.';
    }
    lex_copyn(tsop_textbuf, t.c_str(), sizeof tsop_textbuf);
    return tsop_textbuf;
}

// Looks for an equal record and adds a new one only when there is none, so equal operators get
// equal numbers. The stored number is the table index plus 1. When the table is full, pair.op is
// left alone.
int prs_tsop_intern(prs_tspair& pair, const prs_tsop& rec)
{
    prs_cmdline& c = prs_cmd;
    if (prs_tsop_iszero(rec)) {
        pair.op = 0;
        return 0;
    }
    for (int k = 0; k < c.vl_nops; ++k) {
        if (c.tsops[k] == rec) {
            pair.op = k + 1;
            return 0;
        }
    }
    if (c.vl_nops >= prs_maxtsops) {
        prs_errtext("too many time-series operators");
        return 1000;
    }
    c.tsops[c.vl_nops] = rec;
    pair.op = ++c.vl_nops;
    return 0;
}

int prs_vl_set_tsop(const prs_tsop& rec, int i)
{
    prs_tspair pair = prs_vl_pair(i);
    // The element's present variable becomes the base to which the operator applies.
    pair.basevar = prs_vl_var(i);
    int rc = prs_tsop_intern(pair, rec);
    prs_vl_setpair(i, pair);
    return rc;
}

int prs_vl_basevar(int i) { return prs_vl_pair(i).basevar; }

// Returns null for an element without an operator or with a number outside the table. The pointer
// leads into the shared table, so take a copy if the record has to outlast changes to it.
const prs_tsop* prs_vl_tsop(int i)
{
    if (prs_cmd.vl_nops == 0) return nullptr;
    int op = prs_vl_pair(i).op;
    if (op < 1 || op > prs_cmd.vl_nops) return nullptr;
    return &prs_cmd.tsops[op - 1];
}

const char* prs_tsvar_text(const prs_tsop* rec, int var)
{
    std::string t = prs_tsop_text(rec, true);
    // An invalid variable number leaves the operator text alone in the result.
    if (var >= 1 && var <= ds_nvar()) t += var_name(var);
    lex_copyn(tsvar_textbuf, t.c_str(), sizeof tsvar_textbuf);
    return tsvar_textbuf;
}

const char* prs_vl_name(int i) { return prs_tsvar_text(prs_vl_tsop(i), prs_vl_basevar(i)); }

// Splits at the last period, so L2.D.gdp gives the operators L2.D and the name gdp. The variable
// is looked up first, and var is set even if the operators then turn out to be invalid.
int prs_tsvar_parse(prs_tsop& rec, int* var, const char* text)
{
    rec = prs_tsop{};
    std::string s = text;
    std::size_t dot = s.rfind('.');
    std::string name = dot == std::string::npos ? s : s.substr(dot + 1);
    int v = varname_lookup(name.c_str(), 1, !settings.varabbrev);
    if (v < 0) return -v;
    *var = v;
    if (dot == std::string::npos) return 0;
    std::string ops = s.substr(0, dot);
    if (ops.size() >= 240) return quiet_or(1000, err_optoolong, ops);
    return prs_tsop_parse(rec, ops.c_str());
}

// Needs no dataset: the name is checked for form only and need not exist. The operators come back
// in canonical form, empty when there are none, and both outputs are written only on success.
int prs_tsvar_split(char* optext, std::size_t opsize, char* name, std::size_t namesize, const char* text)
{
    std::string s = text;
    std::size_t dot = s.rfind('.');
    std::string nm = dot == std::string::npos ? s : s.substr(dot + 1);
    if (int rc = lex_chkname(nm.c_str(), true)) return rc;
    prs_tsop rec;
    if (dot != std::string::npos) {
        std::string ops = s.substr(0, dot);
        if (ops.size() >= 240) return quiet_or(1000, err_optoolong, ops);
        if (int rc = prs_tsop_parse(rec, ops.c_str())) return rc;
    }
    lex_copyn(optext, prs_tsop_text(&rec, false), opsize);
    lex_copyn(name, nm.c_str(), namesize);
    return 0;
}

int prs_ts_element(const char* start)
{
    prs_cmdline& c = prs_cmd;
    if (c.spec_tsops == prs_notallowed) return prs_errmsg(6101);
    // The element: up to a blank, comma or "[" outside parentheses; an
    // unbalanced ")" also ends it.
    const char* p = start;
    int depth = 0;
    while (*p) {
        char ch = *p;
        // Blanks inside parentheses belong to the element, so L2.(gdp cons), detail ends at the
        // comma and yields L2.(gdp cons).
        if (depth == 0 && (ch == ' ' || ch == ',' || ch == '[')) break;
        if (ch == '(') ++depth;
        if (ch == ')') {
            if (depth == 0) break;
            --depth;
        }
        ++p;
    }
    const char* end = p;
    if (depth != 0) return err_invalid("varlist");
    std::string elem(start, static_cast<std::size_t>(end - start));

    std::string oppart, varpart;
    // A closing parenthesis at the end means a variable list, which starts at the last opening
    // one. In L(1/2).(a b) this leaves L(1/2). as the operator part, whose own parentheses are
    // handled below.
    std::size_t lparen = elem.rfind('(');
    if (!elem.empty() && elem.back() == ')' && lparen != std::string::npos) {
        oppart = elem.substr(0, lparen);
        varpart = elem.substr(lparen + 1, elem.size() - lparen - 2);
    } else {
        std::size_t dot = elem.rfind('.');
        if (dot == std::string::npos) return err_invalid("varlist");
        oppart = elem.substr(0, dot);
        varpart = elem.substr(dot + 1);
    }
    if (oppart.size() > 239) return err_optoolong(oppart.c_str());

    std::string prefix = oppart, suffix;
    std::vector<int> numbers;
    bool have_list = false;
    std::size_t lp = oppart.find('(');
    if (lp != std::string::npos) {
        std::size_t rp = oppart.find(')', lp);
        if (rp == std::string::npos) return err_invalid("varlist");
        // Splits the operator text around its number list: L(1/3)D gives the prefix L, the list
        // 1/3 and the suffix D, from which L1D, L2D and L3D are built.
        prefix = oppart.substr(0, lp);
        suffix = oppart.substr(rp + 1);
        std::string list = oppart.substr(lp + 1, rp - lp - 1);
        // Room for at most 100 numbers, the same limit that is passed to the list reader; the
        // vector is then cut to the count found.
        numbers.assign(100, 0);
        int n = prs_numlist_int_at(list.c_str(), numbers.data(), 1, 100, 0, 0, 0, "");
        if (n >= 0) numbers.resize(static_cast<std::size_t>(n));
        if (n < 0) {
            std::string msg = oppart + "\nnumlist in operator invalid";
            prs_errtext(msg.c_str());
            return 198;
        }
        have_list = true;
    }
    int rc = expand_element(prefix, have_list ? &numbers : nullptr, suffix, varpart);
    if (rc) return rc;
    // Moves past the element only after it has been expanded without error. The end pointer
    // belongs to the caller's text, not to the local copy in elem.
    tok_pos after;
    after.cursor = end;
    after.last_start = start;
    tok_setpos(after);
    return 0;
}

int prs_tsset_load()
{
    prs_cmdline& c = prs_cmd;
    std::string tname, pname;
    char buf[300];
    // The buffer is emptied before each read, so that a setting that is not there reads as empty.
    buf[0] = '\0';
    ds_chargetn("_dta", "_TStvar", buf, sizeof buf);
    tname = buf;
    buf[0] = '\0';
    ds_chargetn("_dta", "_TSpanel", buf, sizeof buf);
    pname = buf;
    if (tname.empty()) {
        prs_errtext("time variable not set");
        return 111;
    }
    int tv = varname_lookup(tname.c_str(), 1, !settings.varabbrev);
    if (tv < 0) return -tv;
    int pv = 0;
    if (!pname.empty()) {
        pv = varname_lookup(pname.c_str(), 1, !settings.varabbrev);
        if (pv < 0) return -pv;
    }
    // Later sort keys do not matter, but the panel and time variables must come first, in that
    // order, because find_key searches by them. Without a panel, time must be the first key.
    const std::uint16_t* srt = ds_vartab.srt;
    bool sorted = srt != nullptr;
    if (sorted && pv) sorted = srt[0] == pv && srt[1] == tv;
    else if (sorted) sorted = srt[0] == tv;
    if (!sorted) return prs_errmsg(5);
    // Set after all checks have passed, so an error leaves the earlier settings in place.
    c.ts_tvar = tv;
    c.ts_pvar = pv;
    return 0;
}

// A positive lag asks for an earlier time and a negative one for a later time; 0 means not found.
int prs_ts_findobs(int obs, int lag) { return find_offset(obs, lag); }

double prs_ts_value(const prs_tsop& rec, int var, int t)
{
    const double miss = DS_MISSING;
    // The net lag moves the observation first, so LD.gdp is the ordinary difference taken at the
    // lagged observation.
    if (rec.lag != 0) {
        t = find_offset(t, rec.lag);
        if (t == 0) return miss;
    }
    // The difference operators, outermost first: the seasonal lags, then d
    // ordinary differences.  Each layer subtracts the value at its lag from
    // the value at the observation; the offsets each layer needs are worked
    // out once per record (and kept for the next call), so that every
    // partner observation is looked up once and nothing is allocated per
    // observation.
    if (rec.nseas == 0 && rec.diff == 0) return ds_getnum(var, t);
    struct layers_t {
        prs_tsop rec;
        bool valid = false;
        std::vector<double> lags;
        std::vector<std::vector<double>> offs;   // offsets needed at each layer, ascending
        std::vector<std::vector<int>> partner;   // per layer: index in the next layer of o, of o + lag
        std::vector<double> cur, next;
    };
    // Kept between calls and rebuilt when the record changes. It caches offsets and no data
    // values, but cur and next are work space shared by every call, so two calls must not run at
    // the same time.
    static layers_t L;
    if (!L.valid || !(L.rec == rec)) {
        // Cleared before the rebuild, so that an exception partway leaves the tables marked as
        // unusable.
        L.valid = false;
        L.rec = rec;
        L.lags.clear();
        for (int k = 0; k < rec.nseas && k < 8; ++k) L.lags.push_back(rec.seas[k]);
        for (int k = 0; k < rec.diff; ++k) L.lags.push_back(1);
        const std::size_t n = L.lags.size();
        L.offs.assign(n + 1, {});
        L.offs[0].push_back(0);
        // Each layer needs its own offsets plus the same ones shifted by its lag. For D2 the sets
        // are 0, then 0 and 1, then 0, 1 and 2; for S4D they are 0, then 0 and 4, then 0, 1, 4 and
        // 5.
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<double>& nx = L.offs[j + 1];
            nx = L.offs[j];
            for (double o : L.offs[j]) nx.push_back(o + L.lags[j]);
            // Sorting serves the lower_bound lookup below, and removing duplicates lets a shared
            // offset, such as 1 in D2, be fetched once.
            std::sort(nx.begin(), nx.end());
            nx.erase(std::unique(nx.begin(), nx.end()), nx.end());
        }
        L.partner.assign(n, {});
        for (std::size_t j = 0; j < n; ++j) {
            const std::vector<double>& nx = L.offs[j + 1];
            auto index_of = [&](double o) {
                return static_cast<int>(std::lower_bound(nx.begin(), nx.end(), o) - nx.begin());
            };
            for (double o : L.offs[j]) {
                L.partner[j].push_back(index_of(o));
                L.partner[j].push_back(index_of(o + L.lags[j]));
            }
        }
        L.valid = true;
    }
    const std::size_t n = L.lags.size();
    const std::vector<double>& bottom = L.offs[n];
    L.cur.resize(bottom.size());
    const prs_cmdline& c = prs_cmd;
    if (c.ts_tvar <= 0 || t < 1 || t > ds_nobs()) return miss;
    const double tm = ds_getnum(c.ts_tvar, t);
    const double pv = c.ts_pvar ? ds_getnum(c.ts_pvar, t) : 0;
    const bool tmiss = ds_ismissing(tm);
    for (std::size_t k = 0; k < bottom.size(); ++k) {
        // Offset 0 is the observation itself and needs no search. With a missing time value every
        // other partner counts as not found.
        int ob = bottom[k] == 0 ? t : (tmiss ? 0 : find_from(t, tm, pv, bottom[k]));
        L.cur[k] = ob ? ds_getnum(var, ob) : miss;
    }
    // Works from the deepest layer up to offset 0. For D2 with values 9, 4 and 1 at offsets 0, 1
    // and 2, the first round gives 5 and 3, and the second gives 2.
    for (std::size_t j = n; j-- > 0;) {
        const std::vector<int>& pr = L.partner[j];
        L.next.resize(L.offs[j].size());
        for (std::size_t k = 0; k < L.offs[j].size(); ++k) {
            double a = L.cur[static_cast<std::size_t>(pr[2 * k])];
            double b = L.cur[static_cast<std::size_t>(pr[2 * k + 1])];
            // One missing partner makes the difference missing, and that carries through to the
            // layers above.
            L.next[k] = (ds_ismissing(a) || ds_ismissing(b)) ? miss : a - b;
        }
        L.cur.swap(L.next);
    }
    return L.cur[0];
}

double prs_vl_value(int i, int obs)
{
    const prs_tsop* rec = prs_vl_tsop(i);
    if (rec) return prs_ts_value(*rec, prs_vl_basevar(i), obs);
    return ds_getnum(prs_vl_var(i), obs);
}

int prs_vl_materialize1(int i)
{
    const prs_tsop* rec = prs_vl_tsop(i);
    if (!rec) return 0;
    // Copied, so that the values below do not depend on the shared operator table staying as it
    // is.
    const prs_tsop op = *rec;
    const int base = prs_vl_basevar(i);
    int type = var_type(base);
    // A difference can exceed the range of its operands' type, so integer types are widened; long
    // goes to double because float cannot hold every long exactly. A pure lag or lead keeps the
    // type.
    if (op.diff > 0 || op.nseas > 0) {
        if (type == DS_BYTE || type == DS_INT) type = DS_FLOAT;
        else if (type == DS_LONG) type = DS_DOUBLE;
    }
    int v = var_addtemp(type, false);
    if (v < 0) return -v;
    // Variable numbers start at 1 and the format table at 0, hence the - 1.
    std::memcpy(ds_vartab.fmt[v - 1], ds_vartab.fmt[base - 1], sizeof ds_vartab.fmt[0]);
    // Fills just the command's in range; other observations keep what var_addtemp left in them.
    for (int t = prs_cmd.in_first; t <= prs_cmd.in_last && t <= ds_nobs(); ++t)
        ds_putnum(v, t, prs_ts_value(op, base, t));
    // From here the varlist entry names the scratch variable, while its pair still holds the base
    // variable and the operator.
    ds_vartab.vl_vr[i] = v;
    return prs_pollstep();
}

// Stops at the first error, with the elements before it already replaced.
int prs_vl_materialize()
{
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        if (int rc = prs_vl_materialize1(i)) return rc;
    return 0;
}

// ---------------------------------------------------------------------------
// tsrevar [varlist] [if] [in] [, substitute list]
// ---------------------------------------------------------------------------

int cmd_tsrevar(int)
{
    prs_cmdline& c = prs_cmd;
    c.spec_options = 0;
    c.spec_tsops = 0;
    if (int rc = prs_standard()) return rc;
    const int list = prs_opt_onoff("list", 1, 0);
    const int subst = prs_opt_onoff("substitute", 3, 0);
    if (list && subst) return prs_errmsg(198);
    if (int rc = prs_opt_check()) return rc;
    res_r_clear();
    if (!c.vl_given || c.vl_count == 0) return 0;
    const std::size_t maxlen = ds_vartab.macrolen > 0 ? static_cast<std::size_t>(ds_vartab.macrolen) : 67784;
    std::string result;
    auto add_name = [&](const char* nm) {
        if (!result.empty()) result += ' ';
        result += nm;
    };

    if (list) {
        // Marking by variable number names each base variable once, in dataset order, however
        // often it occurs in the varlist.
        std::vector<char> marked(static_cast<std::size_t>(ds_nvar()) + 1, 0);
        for (int i = 0; i < c.vl_count; ++i) {
            int v = prs_vl_basevar(i);
            if (v >= 1 && v <= ds_nvar()) marked[static_cast<std::size_t>(v)] = 1;
        }
        for (int v = 1; v <= ds_nvar(); ++v)
            if (marked[static_cast<std::size_t>(v)]) add_name(var_name(v));
    } else {
        for (int i = 0; i < c.vl_count; ++i) {
            const prs_tsop* rec = prs_vl_tsop(i);
            if (!rec) {
                add_name(var_name(prs_vl_var(i)));
            } else {
                // Record and display name are both copied, because the loop below creates
                // variables and calls text functions with static buffers.
                const prs_tsop op = *rec;
                const int base = prs_vl_basevar(i);
                const std::string display = prs_vl_name(i);
                // Reuse a variable made earlier for the same operated name.
                int found = 0;
                char buf[300];
                // The operated name is kept in the tsrevar characteristic of the variable made for
                // it. In L.gdp x L.gdp the third element therefore finds the variable created for
                // the first.
                for (int v = 1; v <= ds_nvar() && !found; ++v) {
                    buf[0] = '\0';
                    ds_chargetn(var_name(v), "tsrevar", buf, sizeof buf);
                    if (display == buf) found = v;
                }
                if (!found) {
                    char name[40];
                    tmp_newvarname(name);
                    int type = var_type(base);
                    if (op.diff > 0 || op.nseas > 0) {
                        if (type == DS_BYTE || type == DS_INT) type = DS_FLOAT;
                        else if (type == DS_LONG) type = DS_DOUBLE;
                    }
                    if (int rc = var_add(name, type)) return rc;
                    found = ds_nvar();
                    std::memcpy(ds_vartab.fmt[found - 1], ds_vartab.fmt[base - 1], sizeof ds_vartab.fmt[0]);
                    // Unlike the scratch variables above, this one is written for every
                    // observation, with missing outside the in range.
                    for (int t = 1; t <= ds_nobs(); ++t) {
                        bool inside = t >= c.in_first && t <= c.in_last;
                        ds_putnum(found, t, inside ? prs_ts_value(op, base, t) : DS_MISSING);
                    }
                    // Stores the name that the search above compares with, so later elements and
                    // later commands can reuse the variable.
                    if (int rc = ds_charset(var_name(found), "tsrevar", display.c_str())) return rc;
                }
                add_name(var_name(found));
            }
            if (int rc = prs_pollstep()) return rc;
        }
        c.exp_varlimit = ds_nvar();
    }
    // The list is measured after the loop, so variables have already been added when it proves too
    // long.
    if (result.size() >= maxlen) return prs_errmsg(1000);
    if (int rc = res_r_macro("varlist", result.c_str())) return rc;
    return 0;
}
