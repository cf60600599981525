// `creturn list`: every c() value, grouped in titled sections, one line each
// with the closing parentheses of the names lined up.
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/platform/settings.h"

namespace {

// One line of a section; a null name separates two groups.
struct entry {
    // Written without the c( and ), which creturn_line adds.
    const char* name;
    // Printed in parentheses after the value through out_qtx, so it may hold directives such as
    // {help cd}. Null means no note.
    const char* note;
};
// Its null name must be caught before creturn_line is called, since that function takes the name's
// length.
constexpr entry SEP{nullptr, nullptr};

// When a section (or a line) is shown.
enum class shown_when { always, below800, debugmode, never };

// The default for when lets a plain line give its entry alone, which is why the table has double
// braces: the inner pair builds the entry. A line with a condition adds it after the inner pair,
// as textsize does.
struct line_entry {
    entry e;
    shown_when when = shown_when::always;
};

// Sections and their lines are printed in the order of the table. A section's condition is tested
// first, so a line inside a hidden section is not shown whatever its own condition.
struct section {
    const char* title;  // null for the first section, whose head is the listing's
    shown_when when;
    // The list only refers to its lines and does not own them. That holds for the table below
    // because it has static storage; a section built inside a function must not outlive that
    // function.
    std::initializer_list<line_entry> lines;
};

// The whole content and order of the listing is here, so a new c() value needs a line of its own
// to appear. A name for which set_cval returns 0 is passed over without a message, so a misspelt
// name shows up only as an absent line.
const section sections[] = {
    {nullptr,
     shown_when::always,
     {
         {{"current_date", nullptr}},
         {{"current_time", nullptr}},
         {{"rmsg_time", "seconds, from {help rmsg:set rmsg}"}},
         {SEP},
         {{"zanto_version", nullptr}},
         {{"version", "{help version}"}},
         {SEP},
         {{"born_date", nullptr}},
         {{"flavor", nullptr}},
         {{"XL", nullptr}},
         {{"mode", nullptr}},
         {{"console", nullptr}},
         {SEP},
         {{"os", nullptr}},
         {{"osdtl", nullptr}},
         {{"machine_type", nullptr}},
         {{"byteorder", nullptr}},
     }},
    {"Directories and paths",
     shown_when::always,
     {
         {{"sysdir_zanto", "{help sysdir}"}},
         {{"sysdir_updates", "{help sysdir}"}},
         {{"sysdir_base", "{help sysdir}"}},
         {{"sysdir_site", "{help sysdir}"}},
         {{"sysdir_plus", "{help sysdir}"}},
         {{"sysdir_personal", "{help sysdir}"}},
         {{"sysdir_oldplace", "{help sysdir}"}},
         {SEP},
         {{"adopath", "{help adopath}"}},
         {{"pwd", "{help cd}"}},
         {{"dirsep", nullptr}},
     }},
    {"System limits",
     shown_when::always,
     {
         {{"max_N_theory", nullptr}},
         {{"max_k_theory", nullptr}},
         {{"max_width_theory", nullptr}},
         {SEP},
         {{"max_N_current", "{help memory:set memory}"}},
         {{"max_k_current", "{help memory:set memory}"}},
         {{"max_width_current", nullptr}},
         {SEP},
         {{"max_matsize", nullptr}},
         {{"min_matsize", nullptr}},
         {SEP},
         {{"max_macrolen", nullptr}},
         {{"macrolen", nullptr}},
         {{"max_cmdlen", nullptr}},
         {{"cmdlen", nullptr}},
         {{"namelen", nullptr}},
     }},
    {"Numerical and string limits",
     shown_when::always,
     {
         {{"mindouble", nullptr}},
         {{"maxdouble", nullptr}},
         {{"epsdouble", nullptr}},
         {SEP},
         {{"minfloat", nullptr}},
         {{"maxfloat", nullptr}},
         {{"epsfloat", nullptr}},
         {SEP},
         {{"minlong", nullptr}},
         {{"maxlong", nullptr}},
         {SEP},
         {{"minint", nullptr}},
         {{"maxint", nullptr}},
         {SEP},
         {{"minbyte", nullptr}},
         {{"maxbyte", nullptr}},
         {SEP},
         {{"maxstrvarlen", nullptr}},
     }},
    {"Memory settings",
     shown_when::always,
     {
         {{"memory", "{help memory:set memory}"}},
         {{"maxvar", nullptr}},
         {{"matsize", "{help matsize:set matsize}"}},
     }},
    {"Current dataset",
     shown_when::always,
     {
         {{"N", nullptr}},
         {{"k", nullptr}},
         {{"width", nullptr}},
         {{"changed", nullptr}},
         {{"filename", nullptr}},
         {{"filedate", nullptr}},
     }},
    {"Output settings",
     shown_when::always,
     {
         {{"more", "{help more:set more}"}},
         {{"rmsg", "{help rmsg:set rmsg}"}},
         {{"dp", "{help dp:set dp}"}},
         {{"linesize", "{help linesize:set linesize}"}},
         {{"pagesize", "{help pagesize:set pagesize}"}},
         {{"logtype", "{help logtype:set logtype}"}},
         {{"linegap", "{help linegap:set linegap}"}},
         {{"scrollbufsize", "{help scrollbufsize:set scrollbufsize}"}},
         {{"varlabelpos", "{help varlabelpos:set varlabelpos}"}},
         {{"reventries", "{help reventries:set reventries}"}},
     }},
    {"Graphics settings",
     shown_when::always,
     {
         {{"graphics", "{help set_graphics:set graphics}"}},
         {{"scheme", "{help set_scheme:set scheme}"}},
         {{"printcolor", "{help set_printcolor:set printcolor}"}},
         {{"copycolor", "{help set_printcolor:set copycolor}"}},
         {{"textsize", "{help textsize:set textsize}"}, shown_when::below800},
     }},
    {"Efficiency settings",
     shown_when::always,
     {
         {{"adosize", "{help adosize:set adosize}"}},
         {{"maxdb", "{help maxdb:set maxdb}"}},
         // smalldlg exists only on an operating-system family this system does not run on
         {{"smalldlg", "{help smalldlg:set smalldlg}"}, shown_when::never},
         {{"virtual", "{help virtual:set virtual}"}},
     }},
    {"Network settings",
     shown_when::always,
     {
         {{"checksum", "{help checksum:set checksum}"}},
         {{"timeout1", "{help timeout1:set timeout1}"}},
         {{"timeout2", "{help timeout2:set timeout2}"}},
         {SEP},
         {{"httpproxy", "{help httpproxy:set httpproxy}"}},
         {{"httpproxyhost", "{help httpproxyhost:set httpproxyhost}"}},
         {{"httpproxyport", "{help httpproxyport:set httpproxyport}"}},
         {SEP},
         {{"httpproxyauth", "{help httpproxyauth:set httpproxyauth}"}},
         {{"httpproxyuser", "{help httpproxyuser:set httpproxyuser}"}},
         {{"httpproxypw", "{help httpproxypw:set httpproxypw}"}},
     }},
    {"Trace (program debugging) settings",
     shown_when::always,
     {
         {{"trace", "{help trace:set trace}"}},
         {{"tracedepth", "{help trace:set tracedepth}"}},
         {{"tracesep", "{help trace:set tracesep}"}},
         {{"traceindent", "{help trace:set traceindent}"}},
         {{"traceexpand", "{help trace:set traceexpand}"}},
         {{"tracenumber", "{help trace:set tracenumber}"}},
         {{"tracehilite", "{help trace:set tracehilite}"}},
     }},
    {"Other settings",
     shown_when::always,
     {
         {{"type", "{help generate:set type}"}},
         {{"level", "{help level:set level}"}},
         {{"searchdefault", "{help searchdefault:set searchdefault}"}},
         {{"seed", "{help seed:set seed}"}},
         {{"varabbrev", "{help varabbrev:set varabbrev}"}},
     }},
    {"Other",
     shown_when::always,
     {
         {{"pi", nullptr}},
         {{"alpha", nullptr}},
         {{"ALPHA", nullptr}},
         {{"Mons", nullptr}},
         {{"Months", nullptr}},
         {{"Wdays", nullptr}},
         {{"Weekdays", nullptr}},
         {{"rc", "{help capture}"}},
     }},
    {"Debug settings",
     shown_when::debugmode,
     {
         {{"compile_number", nullptr}},
         {SEP},
         {{"debug", "set debug"}},
         {{"guixeqcmd", "set guixeqcmd"}},
         {{"di_g", "set gi_d"}},
         {{"loghelp", "set loghelp"}},
         {{"update_oride", "set update_oride"}},
         {{"charset", "set charset"}},
         {{"profiling", "set profiling"}},
         {{"netdebug", "set netdebug"}},
         {{"pollrate", "set pollrate"}},
         {{"polltime", "set polltime"}},
         {{"fastscroll", "set fastscroll"}},
         {{"revwindow", "set revwindow"}},
         {{"varwindow", "set varwindow"}},
         {{"xptheme", "set xptheme"}},
         {{"getsockopt", "set getsocopt"}},
         {{"cmdtitle", "set cmdtitle"}},
         {{"unlinktimeout", "set unlinktimeout"}},
         {{"helpcolor", "set helpcolor"}},
         {{"tracecode", "set tracecode"}},
         {{"tracetime", "set tracetime"}},
         {SEP},
         {{"tol_0", "set tol 0"}},
         {{"tol_1", "set tol 1"}},
         {{"tol_2", "set tol 2"}},
         {{"tol_r", "set tol r"}},
         {SEP},
         {{"tokenlen", nullptr}},
         {{"filenamelen", nullptr}},
         {{"maxoptions", nullptr}},
         {{"jitterseed", nullptr}},
         {SEP},
         {{"curscm", "set curscm"}},
     }},
};

// Asked anew at each listing, so a change of version or of the debug setting shows the next time
// the command runs. The switch has no default: an enumerator added without a case would fall
// through to the last return and stay hidden.
bool holds(shown_when w)
{
    switch (w) {
    case shown_when::always: return true;
    // At version 700 the textsize line is listed; at 800 and above it is not.
    case shown_when::below800: return interp_state.version < 800;
    case shown_when::debugmode: return settings.debug;
    case shown_when::never: return false;
    }
    // Reached only by a value outside the enumerators, and there so that every path returns
    // something.
    return false;
}

void text_class() { out_applyclass(OUT_TEXT); }

void rule()
{
    // The class is set here because the line may follow any other output, and the rule has to come
    // out as text and not as a result. The same rule separates groups and closes each section.
    text_class();
    out_qtx("    {hline}\n");
}

}  // namespace

// One line of the listing: the name right-aligned so that the closing
// parentheses line up, the value (at most 19 characters), the note.
void creturn_line(const char* name, const char* note)
{
    std::string ignored;
    double num = 0;
    // Called for the kind of the value only; the text and number it fills in are not used, because
    // set_cvaltext below makes the printed form. Kind 0 drops the line altogether, and kind 2 puts
    // the value in double quotes.
    const int kind = set_cval(name, &ignored, &num);
    if (kind == 0)
        return;
    // One byte is for the terminator. The quotes of a string value are written separately and do
    // not count against its 19 characters.
    char value[20];
    set_cvaltext(name, value, sizeof value);
    text_class();
    // Padding and name together fill 20 columns, so with the c( before the name the closing
    // parenthesis falls in column 23. N gets 19 blanks and sysdir_personal, with 15 letters, gets
    // 5. A name of 20 letters or more gets none, and beyond 20 its parenthesis moves to the right.
    const int pad = 20 - static_cast<int>(std::strlen(name));
    if (pad > 0)
        out_spaces(pad);
    out_text(std::string("c(") + name + ") = ");
    if (kind == 2)
        out_text("\"");
    // Only the value itself is written in the result class. The class goes back to text before the
    // closing quote, so both quotes look like the rest of the line.
    out_applyclass(OUT_RESULT);
    out_text(value);
    text_class();
    if (kind == 2)
        out_text("\"");
    // For names of up to 20 letters the value starts in column 27 at the latest, and with 19
    // characters and the closing quote the line ends by column 47. Column 54 is therefore still
    // free, and the notes line up.
    if (note)
        out_qtx(std::string("{col 54}(") + note + ")");
    out_nl();
}

int cmd_creturn(int)
{
    // Copied into a string, so the word stays usable while the next token is read in the test
    // below.
    const std::string w = tok_next(tok_delims_std);
    // The least abbreviation is one letter, so l, li, lis and list are all accepted. The second
    // token is read only when the first is good, and anything found there is a syntax error, as is
    // the command with no word at all.
    if (w.empty() || !prs_isabbrev(w.c_str(), "list", 1) || *tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    // Stands before the first change of output class and lives until the function ends, so it also
    // covers the early return on a break.
    out_classguard guard;
    text_class();
    out_nl();
    out_qtx("{title:System values}\n");
    out_nl();
    for (const section& s : sections) {
        // A hidden section leaves nothing behind: the head, the lines and the closing rule are all
        // skipped together.
        if (!holds(s.when))
            continue;
        // The first section has no title of its own, because the System values head above the loop
        // serves for it. A title here would print two heads in a row.
        if (s.title) {
            text_class();
            out_nl();
            out_qtx(std::string("{title:") + s.title + "}\n");
            out_nl();
        }
        for (const line_entry& l : s.lines) {
            // A hidden line is skipped without a blank line or rule in its place, so the lines
            // around it close up.
            if (!holds(l.when))
                continue;
            // Separators have to be told apart here, before the name is used as text.
            if (!l.e.name)
                rule();
            else
                creturn_line(l.e.name, l.e.note);
        }
        // Written before the break is looked at, so a listing cut short still ends with a closed
        // section.
        rule();
        // Tested once for each section shown, not for each line. The nonzero code goes back as the
        // command's own return code, so whoever ran the command learns that it was interrupted.
        if (break_rc)
            return break_rc;
    }
    return 0;
}
