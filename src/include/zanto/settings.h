// The process-wide settings record: one field per user-adjustable setting that
// `set` changes, `query` shows and `c()` reads.  The subsystems whose behaviour
// a setting steers read the field directly.  Defaults are those in force
// before the stored (permanent) settings are loaded at start-up.
#pragma once
#include <cstdint>
#include <string>

struct settings_state {
    // core
    int  adosize = 500;          // kilobytes of automatically loaded programs kept
    bool beep = false;
    bool bmat = false;
    int  charset = 1;            // 1 latin1, 0 mac
    bool checksum = false;
    int  copycolor = 0;          // automatic
    std::string curscm;
    bool cmdtitle = true;
    bool debug = false;
    bool dp_comma = false;       // decimal point of displayed numbers: false period, true comma
    bool di_g = false;
    bool fastscroll = true;
    bool getsockopt = true;
    bool graphics = true;
    bool guixeqcmd = true;
    int  level = 95;             // default confidence level, percent
    int  linegap = 1;
    int  linesize = 79;          // 40..255
    bool loghelp = false;
    int  logtype = 2;            // 1 text, 2 qtx
    int  matsize = 40;
    int  maxdb = 50;
    int  maxvar = 2048;
    bool more = true;
    bool netdebug = false;
    int  output = 0;             // 0 proc, 1 inform, 2 error
    int  pagesize = 23;
    bool plot = true;
    int  pollrate = 100;
    int  polltime = 10;          // milliseconds
    int  printcolor = 0;
    bool profiling = false;
    bool rmsg = false;
    bool rssmat = false;
    int  reventries = 100;
    std::string scheme = "s2color";
    int  scrollbufsize = 32000;
    int  searchdefault = 1;      // 1 local, 2 net, 3 all
    int  seed0 = 1001;
    bool smalldlg = false;
    int  textsize = 100;
    int  timeout1 = 120;
    int  timeout2 = 300;
    bool trace = false;
    bool tracecode = true;
    bool tracetime = false;
    int  tracedepth = 32000;
    std::string tracehilite;
    bool traceindent = true;
    bool traceexpand = true;
    bool tracenumber = false;
    bool tracesep = true;
    int  type = 254;             // storage type code of new variables: float (254) or double (255)
    std::uint32_t unlinktimeout = 0;
    bool update_oride = false;
    bool varabbrev = true;
    int  varlabelpos = 32;
    bool virtual_ = false;       // `set virtual`
    int  httpproxyport = 8080;
    bool httpproxy = false;
    bool httpproxyauth = false;
    std::string httpproxyhost;
    std::string httpproxyuser;
    std::string httpproxypw;
    std::string haverdll;        // file of the Haver database library (empty: DLXAPI32.DLL)
    // Kept by `set` beyond the table's plain values.
    int  trace_base = 0;         // execution depth at which `trace` was last set
    int  trace_limit = 32000;    // absolute trace depth limit (tracedepth = limit - base)
    bool tracehilite_word = false;
    int  pollrate_inner = 1000;  // inner-loop poll rate, always 10 x pollrate
    double tol0 = 1e-19, tol1 = 1e-9, tol2 = 1e-8;
    int  tolr = 1;
    std::string prefix;          // file prefix (version below 8.0)
    long sortseed = 1001;        // state of the sort tie-break generator
    bool revwindow = false, varwindow = false, xptheme = false;
};

extern settings_state settings;

// `set haverdll`: keeps the path (at most 498 characters) as the Haver
// library's file when the file exists and returns 0; otherwise prints that
// the path is not valid, empties the setting and returns 601.
int haver_setdll(const char* path);
