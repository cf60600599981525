// The Haver DLX library: loading it and its entry points, the period codes
// of its frequencies, and the values of one series asked for and placed at
// the observations of their periods.
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "zanto/data/dataset.h"
#include "zanto/core/dates.h"
#include "zanto/expr/expr.h"
#include "zanto/core/fileio.h"
#include "zanto/core/nfmt.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "haver_private.h"
#include "dta_private.h"

// Shared by the whole path from library to dataset. haver_loadlib fills in the handle and entry
// points and must return 0 before haver_loaddata, which calls them unchecked. haver_loaddata
// leaves values, first period and count in the series record, and haver_placeseries turns these
// into observations through haver_findobs, which keeps its search position here.
haver_state_t haver_state;


namespace {

bool is_weekly(int freq) { return freq >= 51 && freq <= 57; }

// Year, month and day of a time value of the frequency (the first day of
// the period).
void time_ymd(double t, int freq, int* y, int* m, int* d)
{
    // Daily and weekly time values are already day numbers and pass through unchanged; quarters
    // and months are first turned into their first day.
    double e = t;
    switch (freq) {
    case 10:
        *y = int(t);
        *m = 1;
        *d = 1;
        return;
    case 30: e = date_dofq(t); break;
    case 40: e = date_dofm(t); break;
    default: break;
    }
    date_ymd(int(e), y, m, d);
}

}  // namespace

int haver_loadlib()
{
    haver_state_t& st = haver_state;
    // A library that opened but lacked an entry point stays recorded with ready false, so later
    // calls return 684 at once without repeating the messages. If opening itself failed, lib is
    // still null and the next call tries again.
    if (st.lib)
        return st.ready ? 0 : 684;
    std::string path = settings.haverdll.empty() ? "DLXAPI32.DLL" : settings.haverdll.substr(0, 499);
    // A file named by the setting is that file, also without a directory:
    // the loader would otherwise search its library path for the name.
    if (!settings.haverdll.empty() && path.find('/') == std::string::npos)
        path = "./" + path;
    void* lib = plat_dlopen(path.c_str(), nullptr);
    if (!lib) {
        out_errline("The DLXAPI32.DLL could not be found on this system.\n");
        out_errline("Contact Haver Analytics for instructions on how \n");
        out_errline("to install the latest version of this DLL.\n");
        out_errline("\n");
        out_errline("Until then, haver will be unavailable.\n");
        return 684;
    }
    st.lib = lib;
    // The type of slot is deduced from the field passed in, so each address is cast to that
    // field's own function type.
    const auto find = [lib](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(plat_dlsym(lib, name));
        if (slot)
            return true;
        out_errline(std::string("The function ") + name + " could not be found in DLXAPI32.DLL, \n");
        out_errline("therefore, some haver features may be unavailable.\n");
        return false;
    };
    // The chain stops at the first name not found: one message appears and the later pointers stay
    // null.
    if (!find("DLXOpenDatabase", st.DLXOpenDatabase) || !find("DLXCloseDatabase", st.DLXCloseDatabase) ||
        !find("DLXGetDesc", st.DLXGetDesc) || !find("DLXGetInfo", st.DLXGetInfo) ||
        !find("DLXGetAllData", st.DLXGetAllData) || !find("DLXGetData", st.DLXGetData) ||
        !find("DLXGetNextVar", st.DLXGetNextVar) || !find("GetObsNum", st.GetObsNum) || !find("GetDate", st.GetDate) ||
        !find("ConvertModifiedDate", st.ConvertModifiedDate))
        return 684;
    st.ready = true;
    return 0;
}

void haver_unload()
{
    // The handle has to be closed before the reset, which forgets it and also puts the search
    // cursor back to 1.
    if (haver_state.lib)
        plat_dlclose(haver_state.lib);
    haver_state = haver_state_t{};
}

const char* haver_freqname(int freq)
{
    switch (freq) {
    case 10: return "Annual";
    case 30: return "Quarterly";
    case 40: return "Monthly";
    case 60: return "Daily";
    default: return is_weekly(freq) ? "Weekly" : "UNKNOWN";
    }
}

const char* haver_freqformat(int freq)
{
    switch (freq) {
    case 10: return "%ty";
    case 30: return "%tq";
    case 40: return "%tm";
    // Weekly series share the daily format because their time values are days too.
    default: return "%td";
    }
}

// Codes count years from 1900, followed by the digits of the period. For 2004, 104 is the year,
// 1043 its third quarter, 10411 November and 1041130 the 30th of November.
double haver_code2time(std::int32_t code, int freq)
{
    if (freq == 10)
        return double(code) + 1900;
    if (freq == 30) {
        // Month 3 * q is the last of the quarter: 1043 gives September 2004, which date_qofd maps
        // back to the third quarter.
        const double y = code / 10 + 1900, q = code % 10;
        return date_qofd(date_mdy(3 * q, 1, y));
    }
    if (freq == 40)
        return date_mofd(date_mdy(code % 100, 1, code / 100 + 1900));
    if (freq == 60 || is_weekly(freq))
        return date_mdy((code / 100) % 100, code % 100, code / 10000 + 1900);
    return 0;
}

bool haver_time2code(double t, int freq, std::int32_t* code)
{
    int y = 0, m = 0, d = 0;
    switch (freq) {
    case 10: *code = std::int32_t(t) - 1900; return true;
    case 30:
        // time_ymd returns the quarter's first month: July gives (7 - 1) / 3 + 1 = 3, so the third
        // quarter of 2004 becomes 1043.
        time_ymd(t, freq, &y, &m, &d);
        *code = (y - 1900) * 10 + (m - 1) / 3 + 1;
        return true;
    case 40:
        time_ymd(t, freq, &y, &m, &d);
        *code = (y - 1900) * 100 + m;
        return true;
    default:
        // Nothing is written to code for an unknown frequency, so callers must test the result.
        if (freq != 60 && !is_weekly(freq))
            return false;
        time_ymd(t, freq, &y, &m, &d);
        *code = (y - 1900) * 10000 + m * 100 + d;
        return true;
    }
}

int haver_parserange(const std::string& text, int freq, bool inclusive, int timevar, haver_range& r)
{
    r = haver_range{};
    if (text.empty())
        return 0;
    r.given = true;
    if (!ds_isnumtype(var_type(timevar)))
        return err_msg(RC_TYPEMISMATCH);
    // Variable numbers start at 1 but the format table at 0. The format's letter decides how the
    // bounds are read.
    const char letter = nfmt_timeletter(ds_vartab.fmt[timevar - 1], 'g');
    // The comma is required even when one side is blank; a blank side leaves that end open.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return err_msg(RC_SYNTAX);
    const auto bound = [letter](const std::string& s, bool* has, double* v) {
        const std::size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos)
            return 0;
        const std::size_t e = s.find_last_not_of(' ');
        *v = expr_datelit(letter, s.c_str() + b, s.c_str() + e + 1);
        if (*v >= DS_MISSING)
            return err_msg(RC_SYNTAX);
        *has = true;
        return 0;
    };
    if (const int rc = bound(text.substr(0, comma), &r.has_lower, &r.lower))
        return rc;
    if (const int rc = bound(text.substr(comma + 1), &r.has_upper, &r.upper))
        return rc;
    // Exclusive bounds become inclusive ones by moving each a single time unit inward: 2000q1 to
    // 2000q4 becomes 2000q2 to 2000q3. This must come before the period codes are derived.
    if (!inclusive) {
        if (r.has_lower)
            r.lower += 1;
        if (r.has_upper)
            r.upper -= 1;
    }
    if (r.has_lower && !haver_time2code(r.lower, freq, &r.lower_code))
        return 1;
    if (r.has_upper && !haver_time2code(r.upper, freq, &r.upper_code))
        return 1;
    return 0;
}

int haver_loaddata(haver_series& s, const haver_range& r, const std::string& path)
{
    double* values = s.values();
    // The count further down looks for the first end mark, so slots the library does not fill must
    // already hold it.
    for (int k = 0; k < HAVER_MAXVALUES; ++k)
        values[k] = HAVER_ENDMARK;
    const std::string name = s.name();
    int result = 0;
    if (!r.given) {
        std::int32_t p1 = 0, p2 = 0;
        result = haver_state.DLXGetAllData(0, s.rec, &p1, &p2, values);
    } else {
        const int freq = s.freq();
        // f and h are the series' own ends, g and l the ones asked for; an open end takes the
        // series' own.
        const double f = haver_code2time(s.first(), freq), h = haver_code2time(s.last(), freq);
        const double g = r.has_lower ? r.lower : f, l = r.has_upper ? r.upper : h;
        // A period shared by the series and the span is loaded: the bounds
        // are inclusive.
        if (h < g || l < f) {
            // No shared period is a success with a count of zero, so haver_placeseries stores
            // nothing.
            s.set_i32(20, 0);
            return 0;
        }
        std::int32_t first = s.first(), last = s.last();
        if (g > f) {
            double lo = g;
            // The start moves forward to the weekday of the series' own dates, six days at most.
            // If the series falls on Fridays and the bound is a Monday, lo goes up by four. The
            // upper bound moves back in the same way.
            if (is_weekly(freq)) {
                const int want = date_dow(int(f));
                for (int k = 0; k < 7 && date_dow(int(lo)) != want; ++k)
                    lo += 1;
            }
            if (!haver_time2code(lo, is_weekly(freq) ? 60 : freq, &first))
                return 1;
        }
        if (h > l) {
            double hi = l;
            if (is_weekly(freq)) {
                const int want = date_dow(int(h));
                for (int k = 0; k < 7 && date_dow(int(hi)) != want; ++k)
                    hi -= 1;
            }
            if (!haver_time2code(hi, is_weekly(freq) ? 60 : freq, &last))
                return 1;
        }
        // haver_placeseries dates the first value by this field, so it must hold the trimmed start
        // and not the series' original one.
        s.set_i32(12, first);
        s.set_i32(16, last);
        result = haver_state.DLXGetData(0, s.rec, first, last, freq, values);
        if (result == 0) {
            int n = 0;
            // The bound on n ends the count when the area is full and no end mark is left.
            while (n < HAVER_MAXVALUES && values[n] != HAVER_ENDMARK)
                ++n;
            s.set_i32(20, n);
        }
    }
    switch (result) {
    case 0: break;
    case 1: return err_file(601, path.c_str());
    case 2: return out_errline("Unable to find variable \"" + name + "\", therefore aborting.\n", 104);
    case 3: return out_errline("Unable to load variable data for \"" + name + "\", therefore aborting.\n", 104);
    default: out_errline("Unknown error from Haver DLL.\n"); return err_msg(691);
    }
    // The library's count is checked before any value is read.
    if (s.nobs() < 0 || s.nobs() > HAVER_MAXVALUES) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "Haver DLL reported %d values for \"%s\"; at most %d can be loaded.",
                      int(s.nobs()), name.c_str(), HAVER_MAXVALUES);
        out_errline(std::string(buf) + "\n");
        return err_msg(691);
    }
    return 0;
}

int haver_findobs(double t, int tvar)
{
    const int nobs = ds_nobs();
    int& cursor = haver_state.cursor;
    // The number of observations may have changed since the last search, so a cursor outside the
    // data restarts at 1.
    if (cursor < 1 || cursor > nobs)
        cursor = 1;
    // Searching from the last hit makes periods asked for in ascending order quick to find. The
    // second loop covers the observations before the cursor, so a miss has looked at each one
    // once. A miss leaves the cursor where it was.
    for (int i = cursor; i <= nobs; ++i)
        if (ds_getnum(tvar, i) == t)
            return cursor = i;
    for (int i = 1; i < cursor; ++i)
        if (ds_getnum(tvar, i) == t)
            return cursor = i;
    return -1;
}

void haver_placeseries(const haver_series& s, int v, int tvar)
{
    const int freq = s.freq();
    // Stepping is done on time values, not codes: adding 1 to code 1044 would not give the next
    // quarter, 1051.
    double t = haver_code2time(s.first(), freq);
    const double* values = s.values();
    for (int i = 0; i < s.nobs(); ++i) {
        const int obs = haver_findobs(t, tvar);
        // The first period without an observation ends the placing, and the values after it are
        // not stored.
        if (obs < 0)
            break;
        ds_putnum(v, obs, values[i] == HAVER_MISSING ? DS_MISSZ : values[i]);
        // Daily series hold no values for the two days after weekday 5, so the step from there is
        // three days.
        if (freq == 60)
            t += date_dow(int(t)) == 5 ? 3 : 1;
        else if (is_weekly(freq))
            t += 7;
        else if (freq == 10 || freq == 30 || freq == 40)
            t += 1;
        else
            break;  // no step is known for the frequency
    }
}

std::string haver_moddate(const haver_series& s)
{
    std::int32_t tm[9] = {};
    if (haver_state.ConvertModifiedDate && haver_state.ConvertModifiedDate(s.modified(), tm) == 0) {
        // The month counts from 0 and the year from 1900: tm[3] = 15, tm[4] = 2 and tm[5] = 104
        // mean 15 March 2004. The time of day is dropped.
        const double d = date_mdy(tm[4] + 1, tm[3], tm[5] + 1900);
        std::string out;
        nfmt_formatto("%td", d, out);
        return out;
    }
    // Reached when the converter is not loaded or reports failure; the raw code is shown instead.
    return std::to_string(s.modified());
}
