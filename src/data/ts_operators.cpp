// Time-series operators: L (lag), F (lead), D (difference) and S (seasonal
// difference) written as a prefix with a period (L2D.gdp).  Parses and prints
// operator records, reads the dataset's time settings (tsset) and computes
// operated values.  The expression compiler and interpreter use these; the
// varlist parser (src/lang/tsops.cpp) builds operator elements on them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_private.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

int quiet_or(int code, int (*report)(const char*), const std::string& context)
{
    if (prs_tsop_quiet)
        return 1;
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
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (i == b) {
        if (neg)
            return false;
        count = 1;
        return true;
    }
    if (neg)
        v = -v;
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return false;
    count = static_cast<long long>(v);
    return true;
}

// Observation of the current group range whose panel value is p and time
// value tm; 0 when none.
int find_key(double p, double tm)
{
    const prs_cmdline& c = prs_cmd;
    int lo = c.grp_first < 1 ? 1 : c.grp_first;
    int hi = c.grp_last > ds_nobs() ? ds_nobs() : c.grp_last;
    const int pv = c.ts_pvar, tv = c.ts_tvar;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        double mp = pv ? ds_getnum(pv, mid) : 0;
        double mt = ds_getnum(tv, mid);
        bool less = pv && mp != p ? mp < p : mt < tm;
        bool equal = (!pv || mp == p) && mt == tm;
        if (equal)
            return mid;
        if (less)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// Observation whose time value is `offset` periods before that of obs (tm,
// panel value p), within the current group range; 0 when none.
int find_from(int obs, double tm, double p, double offset)
{
    const prs_cmdline& c = prs_cmd;
    const double key = tm - offset;
    // First guess: the observation `offset` rows away, which is the match
    // whenever the series has no gaps.
    const double g = static_cast<double>(obs) - offset;
    if (g >= c.grp_first && g <= c.grp_last && g >= 1 && g <= ds_nobs()) {
        const int gi = static_cast<int>(g);
        if (ds_getnum(c.ts_tvar, gi) == key && (!c.ts_pvar || ds_getnum(c.ts_pvar, gi) == p))
            return gi;
    }
    return find_key(p, key);
}

int find_offset(int obs, double offset)
{
    if (offset == 0)
        return obs;
    const prs_cmdline& c = prs_cmd;
    if (c.ts_tvar <= 0 || obs < 1 || obs > ds_nobs())
        return 0;
    double tm = ds_getnum(c.ts_tvar, obs);
    if (ds_ismissing(tm))
        return 0;
    double p = c.ts_pvar ? ds_getnum(c.ts_pvar, obs) : 0;
    return find_from(obs, tm, p, offset);
}

}  // namespace

int prs_tsop_parse(prs_tsop& rec, const char* text)
{
    rec = prs_tsop{};
    std::string s;
    for (const char* p = text; *p; ++p)
        if (*p != '.' && *p != ' ')
            s += *p;
    long long lag = 0, diff = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char letter = s[i++];
        long long count = 0;
        if (!read_count(s, i, count))
            return quiet_or(198, err_opinvalid, s);
        switch (letter) {
        case 'L':
        case 'l': lag += count; break;
        case 'F':
        case 'f': lag -= count; break;
        case 'D':
        case 'd':
            if (count < 0)
                return quiet_or(198, err_opinvalid, s);
            // The message names the largest difference; the total order is
            // held to it too, so that D.D.D... cannot ask for a difference
            // of an order that no dataset could supply.
            if (count > 20 || diff + count > 20)
                return quiet_or(198, err_tsop_diff, s);
            diff += count;
            break;
        case 'S':
        case 's': {
            if (count < 0)
                return quiet_or(198, err_opinvalid, s);
            if (rec.nseas >= 8)
                return quiet_or(1000, err_optoolong, s);
            int k = rec.nseas;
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
    if (canon.size() >= 20) {
        rec = prs_tsop{};
        return quiet_or(1000, err_optoolong, canon);
    }
    return 0;
}

const char* prs_tsop_text(const prs_tsop* rec, bool with_period)
{
    std::string t;
    if (rec && !prs_tsop_iszero(*rec)) {
        long long lag = rec->lag;
        if (lag > 0) {
            t += 'L';
            if (lag >= 2)
                t += std::to_string(lag);
        } else if (lag < 0) {
            t += 'F';
            if (-lag >= 2)
                t += std::to_string(-lag);
        }
        if (rec->diff > 0) {
            t += 'D';
            if (rec->diff > 1)
                t += std::to_string(rec->diff);
        }
        for (int k = 0; k < rec->nseas && k < 8; ++k) {
            t += 'S';
            if (rec->seas[k] > 1)
                t += std::to_string(rec->seas[k]);
        }
        if (with_period)
            t += '.';
    }
    lex_copyn(ds_work.tsop_textbuf, t.c_str(), sizeof ds_work.tsop_textbuf);
    return ds_work.tsop_textbuf;
}

const char* prs_tsvar_text(const prs_tsop* rec, int var)
{
    std::string t = prs_tsop_text(rec, true);
    if (var >= 1 && var <= ds_nvar())
        t += var_name(var);
    lex_copyn(ds_work.tsvar_textbuf, t.c_str(), sizeof ds_work.tsvar_textbuf);
    return ds_work.tsvar_textbuf;
}

int prs_tsvar_parse(prs_tsop& rec, int* var, const char* text)
{
    rec = prs_tsop{};
    std::string s = text;
    std::size_t dot = s.rfind('.');
    std::string name = dot == std::string::npos ? s : s.substr(dot + 1);
    int v = varname_lookup(name.c_str(), 1, !settings.varabbrev);
    if (v < 0)
        return -v;
    *var = v;
    if (dot == std::string::npos)
        return 0;
    std::string ops = s.substr(0, dot);
    if (ops.size() >= 240)
        return quiet_or(1000, err_optoolong, ops);
    return prs_tsop_parse(rec, ops.c_str());
}

int prs_tsvar_split(char* optext, std::size_t opsize, char* name, std::size_t namesize, const char* text)
{
    std::string s = text;
    std::size_t dot = s.rfind('.');
    std::string nm = dot == std::string::npos ? s : s.substr(dot + 1);
    if (int rc = lex_chkname(nm.c_str(), true))
        return rc;
    prs_tsop rec;
    if (dot != std::string::npos) {
        std::string ops = s.substr(0, dot);
        if (ops.size() >= 240)
            return quiet_or(1000, err_optoolong, ops);
        if (int rc = prs_tsop_parse(rec, ops.c_str()))
            return rc;
    }
    lex_copyn(optext, prs_tsop_text(&rec, false), opsize);
    lex_copyn(name, nm.c_str(), namesize);
    return 0;
}

int prs_tsset_load()
{
    prs_cmdline& c = prs_cmd;
    std::string tname, pname;
    char buf[300];
    buf[0] = '\0';
    ds_chargetn("_dta", "_TStvar", buf, sizeof buf);
    tname = buf;
    buf[0] = '\0';
    ds_chargetn("_dta", "_TSpanel", buf, sizeof buf);
    pname = buf;
    if (tname.empty()) {
        err_print("time variable not set");
        return 111;
    }
    int tv = varname_lookup(tname.c_str(), 1, !settings.varabbrev);
    if (tv < 0)
        return -tv;
    int pv = 0;
    if (!pname.empty()) {
        pv = varname_lookup(pname.c_str(), 1, !settings.varabbrev);
        if (pv < 0)
            return -pv;
    }
    const std::uint16_t* srt = ds_vartab.srt;
    bool sorted = srt != nullptr;
    if (sorted && pv)
        sorted = srt[0] == pv && srt[1] == tv;
    else if (sorted)
        sorted = srt[0] == tv;
    if (!sorted)
        return err_msg(5);
    c.ts_tvar = tv;
    c.ts_pvar = pv;
    return 0;
}

int prs_ts_findobs(int obs, int lag) { return find_offset(obs, lag); }

double prs_ts_value(const prs_tsop& rec, int var, int t)
{
    const double miss = DS_MISSING;
    if (rec.lag != 0) {
        t = find_offset(t, rec.lag);
        if (t == 0)
            return miss;
    }
    // The difference operators, outermost first: the seasonal lags, then d
    // ordinary differences.  Each layer subtracts the value at its lag from
    // the value at the observation; the offsets each layer needs are worked
    // out once per record (and kept for the next call), so that every
    // partner observation is looked up once and nothing is allocated per
    // observation.
    if (rec.nseas == 0 && rec.diff == 0)
        return ds_getnum(var, t);
    struct layers_t {
        prs_tsop rec;
        bool valid = false;
        std::vector<double> lags;
        std::vector<std::vector<double>> offs;  // offsets needed at each layer, ascending
        std::vector<std::vector<int>> partner;  // per layer: index in the next layer of o, of o + lag
        std::vector<double> cur, next;
    };
    static layers_t L;
    if (!L.valid || !(L.rec == rec)) {
        L.valid = false;
        L.rec = rec;
        L.lags.clear();
        for (int k = 0; k < rec.nseas && k < 8; ++k)
            L.lags.push_back(rec.seas[k]);
        for (int k = 0; k < rec.diff; ++k)
            L.lags.push_back(1);
        const std::size_t n = L.lags.size();
        L.offs.assign(n + 1, {});
        L.offs[0].push_back(0);
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<double>& nx = L.offs[j + 1];
            nx = L.offs[j];
            for (double o : L.offs[j])
                nx.push_back(o + L.lags[j]);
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
    if (c.ts_tvar <= 0 || t < 1 || t > ds_nobs())
        return miss;
    const double tm = ds_getnum(c.ts_tvar, t);
    const double pv = c.ts_pvar ? ds_getnum(c.ts_pvar, t) : 0;
    const bool tmiss = ds_ismissing(tm);
    for (std::size_t k = 0; k < bottom.size(); ++k) {
        int ob = bottom[k] == 0 ? t : (tmiss ? 0 : find_from(t, tm, pv, bottom[k]));
        L.cur[k] = ob ? ds_getnum(var, ob) : miss;
    }
    for (std::size_t j = n; j-- > 0;) {
        const std::vector<int>& pr = L.partner[j];
        L.next.resize(L.offs[j].size());
        for (std::size_t k = 0; k < L.offs[j].size(); ++k) {
            double a = L.cur[static_cast<std::size_t>(pr[2 * k])];
            double b = L.cur[static_cast<std::size_t>(pr[2 * k + 1])];
            L.next[k] = (ds_ismissing(a) || ds_ismissing(b)) ? miss : a - b;
        }
        L.cur.swap(L.next);
    }
    return L.cur[0];
}
