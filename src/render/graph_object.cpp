// The graph object: the one record that ties the recorded graph to the Graph
// window, its bitmap, the window device's drawing state and the output
// settings.  It lives for the whole process and is reached through
// grwin_current.
#include <cstring>

#include "zanto/render/gdev.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"

grwin_graph* grwin_current = nullptr;

namespace {

grwin_graph the_graph;  // the process's one graph object

gr_rgb rgb_value(const int c[3])
{
    return static_cast<gr_rgb>(c[0]) + 256u * static_cast<gr_rgb>(c[1]) + 65536u * static_cast<gr_rgb>(c[2]);
}

}  // namespace

void grec_devcolors(grwin_graph* g)
{
    const grec_state_t& st = grec_state;
    g->fillcolor = rgb_value(st.fillcolor);
    g->linecolor = rgb_value(st.linecolor);
    for (int i = 0; i < 3; ++i) {
        g->linergb[i] = st.linecolor[i];
        g->textrgb[i] = st.textcolor[i];
    }
    g->textcolor = rgb_value(st.textcolor);
    g->bgcolor = rgb_value(st.background);
    g->penwidth = 1;
    std::memset(g->dash, 0, sizeof g->dash);
    g->pen = g->oldpen = 0;
    g->brush = g->oldbrush = 0;
    g->patternbitmap = 0;
    g->font = g->oldfont = 0;
    g->bgbrush = g->oldbgbrush = 0;
}

void grwin_init(grwin_graph* g)
{
    g->window = 0;
    g->bitmap = 0;
    g->windc = 0;
    g->memdc = 0;
    g->dc = 0;
    g->printdlg = 0;
    g->bitmap_ok = 0;
    g->creating = 0;
    g->abort = 0;
    for (gdev_pen& p : g->outset.pens)
        p.flags[0] = p.flags[1] = 0;
    g->complete = 0;
    grec_devcolors(g);
    // The GDI device of the object: it draws on the canvas that the Graph
    // window attaches (its memory bitmap), and nothing while there is none.
    gdev_device* d = gdev_windevice();
    d->graph = g;
    d->canvas = nullptr;  // the window and its bitmap are gone with the handles
    g->device.callback = gdev_callback;
    g->device.ended = 0;
    g->device.data = d;
}

void grwin_startup()
{
    grwin_init(&the_graph);
    grwin_current = &the_graph;
}
