// Plotting of observations: the gdi scatter subcommands draw every
// observation of a serset in one line.  Each observation becomes ordinary
// point, line, text or marker records, so a replay needs no serset (the
// serset opcodes 147-154 are never written).  Graph coordinates of an
// observation are truncated towards zero, unlike single points, which round.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "render_cmd.h"
#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/render/grec.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/graph/serset.h"

namespace {

constexpr int label_max = 491;  // longest value-label text drawn

// The observation's graph position, false when x or y is missing or no number.
bool position(int xvar, int yvar, int i, int* gx, int* gy)
{
    // Every caller skips the observation on false, so gx and gy are used only after a true result.
    return gdi_plotposition(ser_getnum(xvar, i), ser_getnum(yvar, i), gx, gy);
}

// Of the five plotting functions, only this one and plotweights jitter the position; lines, values
// and labels stay at the unjittered place.
void plotpoints(int serset, int xvar, int yvar)
{
    // A nonzero result means the serset cannot be made current, and nothing is drawn. This has to
    // come first because ser_nobs and ser_getnum take no serset argument and read the current one.
    if (ser_setcurrent(serset))
        return;
    const int n = ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(xvar, yvar, i, &gx, &gy))
            continue;
        gdi_plotjitter(&gx, &gy);
        grec_point(gx, gy);
    }
}

void plotweights(int serset, int xvar, int yvar, int wvar, double scale)
{
    if (ser_setcurrent(serset))
        return;
    const int n = ser_nobs();
    for (int i = 0; i < n; ++i) {
        const double wv = ser_getnum(wvar, i);
        // Missing and negative weights are dropped before the square root. A weight of zero passes
        // and gives size floor(0.5) = 0.
        if (ds_ismissing(wv) || wv < 0)
            continue;
        int gx = 0, gy = 0;
        if (!position(xvar, yvar, i, &gx, &gy))
            continue;
        // The size follows the square root of the weight, so four times the weight doubles it.
        // With scale 1 and symbolsize 100, weight 4 gives 200 and weight 2 gives floor(141.9) =
        // 141.
        const double size = std::floor(std::sqrt(wv) * scale * grec_state.symbolsize + 0.5);
        // gdi_unit would turn NaN into 0 and infinity into 32767, so a product that is not finite
        // is skipped here instead of being drawn at a false size.
        if (!std::isfinite(size))
            continue;
        gdi_plotjitter(&gx, &gy);
        grec_marker(gx, gy, gdi_unit(size));
    }
}

void plotline(int serset, int xvar, int yvar)
{
    if (ser_setcurrent(serset))
        return;
    const int c = grec_state.connecttype, m = grec_state.connectmissing;
    // Starts true so that the first placed observation is a move; px and py hold no point until
    // then.
    bool newline = true;
    int px = 0, py = 0;
    const int n = ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(xvar, yvar, i, &gx, &gy)) {
            // With connectmissing 0 a skipped observation breaks the line. Otherwise the next
            // placed one is joined to the last placed one, which px and py still hold.
            if (m == 0)
                newline = true;
            continue;
        }
        // Connect type 4 also starts a new line when x goes back: graph x of 10, 20, 15 draws 10
        // to 20, then moves to 15. An equal x continues the line.
        if (newline || (c == 4 && gx < px)) {
            grec_moveto(gx, gy);
            newline = false;
        } else {
            // Types 2 and 3 draw steps through a corner point. From (10, 10) to (20, 30), type 2
            // goes by way of (20, 10) and type 3 by way of (10, 30).
            if (c == 2)
                grec_lineto(gx, py);
            else if (c == 3)
                grec_lineto(px, gy);
            grec_lineto(gx, gy);
        }
        px = gx;
        py = gy;
    }
}

void plotvalues(int serset, int xvar, int yvar, int var, const char* format)
{
    if (ser_setcurrent(serset))
        return;
    // The kind is read only after the serset is current, and it decides between the string and the
    // numeric path for the whole loop.
    const bool isstr = ds_isstrtype(ser_vartype(var));
    bool left = false;
    int width = 0;
    // Only a string format is taken apart here, into left and width; one that fails draws nothing.
    // A numeric format goes to gdi_numvalue as it stands.
    if (isstr && !gdi_strformat(format, &left, &width))
        return;
    const int n = ser_nobs();
    std::string text;
    char buf[DS_STRMAX + 8];
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(xvar, yvar, i, &gx, &gy))
            continue;
        text = isstr ? gdi_strvalue(ser_getstr(var, i, buf), left, width) : gdi_numvalue(format, ser_getnum(var, i));
        grec_text(gx, gy, text.c_str());
    }
}

void plotlabels(int serset, int xvar, int yvar, int var, cls_h object)
{
    if (ser_setcurrent(serset))
        return;
    const int n = ser_nobs();
    for (int i = 0; i < n; ++i) {
        int gx = 0, gy = 0;
        if (!position(xvar, yvar, i, &gx, &gy))
            continue;
        // The value selects a member of the object by name. An observation whose member has no
        // text, or an empty one, draws nothing, not even its number.
        const char* label = cls_getmemberstr(object, gdi_labelmember(ser_getnum(var, i)).c_str());
        if (!label || !*label)
            continue;
        // strnlen stops at label_max bytes, and the copy gives the cut text its own terminator: a
        // label of 600 bytes is drawn as its first 491.
        const std::string cut(label, strnlen(label, label_max));
        grec_text(gx, gy, cut.c_str());
    }
}

// Keeps the current serset across one plotting function.
class serset_keep {
public:
    serset_keep() : id_(ser_curid()) {}
    // Runs on every way out, including the early returns of the plotting functions, so the
    // caller's serset is selected again.
    ~serset_keep() { ser_select(id_); }
    // A copy would select the saved serset a second time, at the end of its own life.
    serset_keep(const serset_keep&) = delete;
    serset_keep& operator=(const serset_keep&) = delete;

private:
    int id_;
};

}  // namespace

void grec_scatter(int serset, int xvar, int yvar)
{
    serset_keep keep;
    plotpoints(serset, xvar, yvar);
}

void grec_scatterline(int serset, int xvar, int yvar)
{
    serset_keep keep;
    plotline(serset, xvar, yvar);
}

void grec_scattervalue(int serset, int xvar, int yvar, int var, const char* format)
{
    serset_keep keep;
    plotvalues(serset, xvar, yvar, var, format);
}

void grec_scatterlabel(int serset, int xvar, int yvar, int var, unsigned object)
{
    serset_keep keep;
    plotlabels(serset, xvar, yvar, var, object);
}

void grec_scatterweight(int serset, int xvar, int yvar, int wvar, double scale)
{
    serset_keep keep;
    plotweights(serset, xvar, yvar, wvar, scale);
}

// scattervalue serset xvar yvar var [format]: the variable's kind read from
// the serset, the format checked against it.
int gdi_scattervalue_cmd(int serset, int xvar, int yvar, int var)
{
    int type = 0;
    {
        // The inner block ends the guard as soon as the kind is known, so the caller's serset is
        // current again while the rest of the line is read.
        serset_keep keep;
        if (ser_setcurrent(serset))
            return err_notfound(("series " + std::to_string(serset)).c_str());
        type = ser_vartype(var);
    }
    // Kind 0 stands for no such variable. var counts from 0 but the message counts from 1, so var
    // 2 is reported as variable 3.
    if (type == 0)
        return err_notfound(("variable " + std::to_string(var + 1)).c_str());
    const bool isstr = ds_isstrtype(type);
    std::string format = tok_next(tok_delims_blank);
    if (format.empty()) {
        format = isstr ? "%s" : "%10.0g";
    } else {
        bool left = false;
        int width = 0;
        // The two checkers report success differently: gdi_strformat returns true, nfmt_parse
        // returns 0. The leading % is tested first for both kinds.
        const bool ok = format[0] == '%' && (isstr ? gdi_strformat(format.c_str(), &left, &width)
                                                   : nfmt_parse(format.c_str(), NFMT_NUMERIC, nullptr) == 0);
        if (!ok)
            return err_msg(RC_BADFORMAT);
        const char* r = tok_skip_white();
        if (*r)
            return err_notallowed(r);
    }
    // Reached only when the whole line has been accepted, so a refused command records no text at
    // all.
    grec_scattervalue(serset, xvar, yvar, var, format.c_str());
    return 0;
}

// scatterlabel serset xvar yvar var __key(hex): the object whose members
// hold the value labels.
int gdi_scatterlabel_cmd(int serset, int xvar, int yvar, int var)
{
    const std::string ref = tok_next(tok_delims_blank);
    if (ref.empty())
        return err_required("__key()");
    cls_h object = CLS_NULL;
    // The key is turned into an object handle before anything is drawn; a failure returns the
    // parser's own code.
    if (int rc = cls_parsekey(&object, ref.c_str()))
        return err_msg(rc);
    const char* r = tok_skip_white();
    if (*r)
        return err_notallowed(r);
    grec_scatterlabel(serset, xvar, yvar, var, object);
    return 0;
}
