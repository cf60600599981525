// Save Graph (File menu and the Graph window's menu, command 47): the
// current graph saved in one of nine forms.  The live graph and the
// PostScript forms are typed as `graph save` and `graph export` commands;
// the as-is copy, the metafiles, PNG and TIFF are written here from the
// window's graph.  Every failure is a two-line stop box (the text and the
// name) and leaves no partial file behind.
#include <string>
#include <vector>

#include "zanto/frontend/console.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"

namespace {

constexpr int ASIS_BLOCK = 512;

// The class system names a current graph: the graph is live.
bool live_graph()
{
    if (!grec_hooks.cls_strbyname)
        return false;
    const char* s = grec_hooks.cls_strbyname("_Gr_Global.current_graph");
    return s && *s;
}

void stop(const char* text, const std::string& name) { win_msgbox(0, text, name.c_str()); }

// The box that says why the file for a picture could not be created.
void create_failed(const std::string& name)
{
    if (plat_lasterr_notfound())
        stop("Path or file not found:", name);
    else if (plat_lasterr_denied())
        stop("File is read only or is a directory:", name);
    else if (plat_lasterr_toomany())
        stop("Too many open files:", name);
    else
        stop("File error, could not save graph:", name);
}

// The file created for a picture: its descriptor, or -1 after the box that
// says why it could not be.
int create_picture(const std::string& name)
{
    // Through the write gate as every writer: another user's link, FIFO or
    // device in a shared folder is refused, their file there made anew.
    plat_writeopen w;
    const int fd = plat_openwrite(name.c_str(), PLAT_W_ANY, w);
    if (fd < 0)
        create_failed(name);
    return fd;
}

// The recorded stream copied as it is, in blocks of 512, ended by one more
// end opcode.
void save_asis(grwin_graph* g, const std::string& name)
{
    if (grec_rewindread(&g->stream) != 0) {
        stop("Could not save graph:", name);
        return;
    }
    const int fd = create_picture(name);
    if (fd < 0)
        return;
    unsigned char block[ASIS_BLOCK];
    int n = 0;
    bool ended = false, ok = true;
    while (ok && !ended) {
        const int b = grec_readbyte(&g->stream);
        if (b < 0) {
            block[n++] = GREC_END;
            ended = true;
        } else {
            block[n++] = static_cast<unsigned char>(b);
        }
        if (n == ASIS_BLOCK || ended) {
            ok = plat_write(fd, block, static_cast<std::size_t>(n)) == n;
            n = 0;
        }
    }
    if (plat_close(fd) != 0)
        ok = false;
    if (!ok) {
        fio_erase(name.c_str());
        stop("Insufficient disk space:", name);
    }
}

void save_metafile(grwin_graph* g, const std::string& name, bool enhanced)
{
    const char* before = g->outname;
    g->outname = name.c_str();
    const int rc = enhanced ? grwin_emfexport(g) : grwin_wmfexport(g);
    g->outname = before;
    if (rc != 0) {
        fio_erase(name.c_str());
        stop(enhanced ? "Could not save enhanced metafile:" : "Could not save metafile:", name);
    }
}

void save_picture(grwin_graph* g, const std::string& name, bool tiff)
{
    // The file is erased on every way out but the one that wrote it whole,
    // an exception from the picture's writer included.
    fio_inplacefile file;
    const int fd = file.create(name.c_str());
    if (fd < 0) {
        create_failed(name);
        return;
    }
    const int rc = tiff ? tif_export(g, name.c_str(), fd, true, 8, -1, -1) : png_export(g, name.c_str(), fd, true);
    if (!file.close() || rc != 0) {
        file.discard();
        stop(tiff ? "Could not save TIFF file:" : "Could not save PNG file:", name);
        return;
    }
    file.keep();
}

// The forms offered, in the dialog's order: the live graph and the
// PostScript forms are typed as commands (q: the quoted name), the others
// written here from the window's graph.
struct form_row {
    const char* label;
    const char* pattern;
    const char* extension;
    bool live;  // offered only while the class system names a current graph
    void (*save)(grwin_graph* g, const std::string& name, const std::string& q);
};

constexpr form_row FORMS[] = {
    {"Zanto Graph (*.gph)", "*.gph", "GPH", true,
     [](grwin_graph*, const std::string&, const std::string& q) { win_typecommand("graph save " + q + ", replace"); }},
    {"As-is graph (*.gph)", "*.gph", "GPH", false,
     [](grwin_graph* g, const std::string& name, const std::string&) { save_asis(g, name); }},
    {"Windows Metafile (*.wmf)", "*.wmf", "WMF", false,
     [](grwin_graph* g, const std::string& name, const std::string&) { save_metafile(g, name, false); }},
    {"Enhanced Metafile (*.emf)", "*.emf", "EMF", false,
     [](grwin_graph* g, const std::string& name, const std::string&) { save_metafile(g, name, true); }},
    {"Portable Network Graphics (*.png)", "*.png", "PNG", false,
     [](grwin_graph* g, const std::string& name, const std::string&) { save_picture(g, name, false); }},
    {"TIFF (*.tif)", "*.tif", "TIF", false,
     [](grwin_graph* g, const std::string& name, const std::string&) { save_picture(g, name, true); }},
    {"PostScript (*.ps)", "*.ps", "PS", false,
     [](grwin_graph*, const std::string&, const std::string& q) {
         win_typecommand("graph export " + q + ", as(ps) replace");
     }},
    {"Encapsulated PostScript with TIFF preview (*.eps)", "*.eps", "EPS", false,
     [](grwin_graph*, const std::string&, const std::string& q) {
         win_typecommand("graph export " + q + ", as(eps) preview(on) replace");
     }},
    {"Encapsulated PostScript (*.eps)", "*.eps", "EPS", false,
     [](grwin_graph*, const std::string&, const std::string& q) {
         win_typecommand("graph export " + q + ", as(eps) preview(off) replace");
     }},
};

}  // namespace

void win_savegraph()
{
    grwin_graph* g = grwin_current;
    const pal_hwnd window = win_deskwindow(GRWIN_CLASS);
    if (!g || !window || g->window != window || !g->complete) {
        win_msgbox(0, "There is no current graph to save.");
        return;
    }
    std::vector<const form_row*> offered;
    for (const form_row& f : FORMS)
        if (!f.live || live_graph())
            offered.push_back(&f);
    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    for (const form_row* f : offered)
        ofn.filters.emplace_back(f->label, f->pattern);
    ofn.file = "untitled";
    ofn.title = "Save Zanto Graph File";
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!win_filedialog(ofn, true))
        return;
    const int index = ofn.filterindex >= 1 && ofn.filterindex <= static_cast<int>(offered.size()) ? ofn.filterindex : 1;
    const form_row& f = *offered[static_cast<std::size_t>(index - 1)];
    std::string name = ofn.file;
    const std::size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        name += std::string(".") + f.extension;
    std::string q;
    if (!win_quotename(name, q))
        return;
    f.save(g, name, q);
}
