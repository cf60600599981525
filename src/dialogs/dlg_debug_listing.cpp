// The listing of a parsed dialog file (`_dialog create name, debug`): the
// parse records as the reader understood them, before any list contents are
// built, so that a dialog author sees positions, texts and options.
#include <cstdio>
#include <string>

#include "dlg_file.h"
#include "dlg_kinds.h"
#include "zanto/output/print.h"

namespace {

void put(const std::string& text) { out_text(text); }

// The head line of the kind, position, label and error, then the kind's own lines.
void control(const dlgf_control& c)
{
    const dlg_kind* kind = dlg_kindof(c.kind);
    if (!kind)
        return;
    char pos[64];
    std::snprintf(pos, sizeof pos, "%d %d %d %d", c.x, c.y, c.cx, c.cy);
    char buf[128];
    std::snprintf(buf, sizeof buf, kind->listing, c.name.c_str());
    put(buf);
    dlgk_field("position", pos);
    dlgk_field("label", c.label);
    dlgk_field("error", c.error);
    kind->list(c);
}

void blocks(const char* what, const char* count, const std::vector<dlgf_block>& table)
{
    put(std::string("num") + what + "s: " + std::to_string(table.size()) + "\n");
    for (std::size_t i = 0; i < table.size(); ++i) {
        const dlgf_block& b = table[i];
        put(std::string(what) + " " + std::to_string(i) + ": " + b.name + "\n");
        put(std::string("    ") + count + ": " + std::to_string(b.lines.size()) + "\n");
        put("    BEGIN\n");
        for (const std::string& l : b.lines)
            put("    " + l + "\n");
        put("    END\n");
        put("\n");
    }
}

}  // namespace

void dlgf_list(const dlg_parse& p)
{
    char buf[128];
    put("resource " + p.iname + ", from " + p.fname + "\n");
    std::snprintf(buf, sizeof buf, "    position: %d %d %d %d\n", p.pos[0], p.pos[1], p.pos[2], p.pos[3]);
    put(buf);
    std::snprintf(buf, sizeof buf, "    defck: %x\n", static_cast<unsigned>(p.defck));
    put(buf);
    put("    version: " + std::to_string(p.version) + "\n");
    put("numdialogs: " + std::to_string(p.dialogs.size()) + "\n");
    for (std::size_t i = 0; i < p.dialogs.size(); ++i) {
        const dlgf_page& d = p.dialogs[i];
        put("dialog " + std::to_string(i) + ": " + d.name + "\n");
        put("    label:       " + d.title + "\n");
        put("    tabtitle: " + d.tabtitle + "\n");
        put("    numcontrols: " + std::to_string(d.controls.size()) + "\n");
        for (const dlgf_control& c : d.controls)
            control(c);
        put("\n");
    }
    blocks("script", "numactions", p.scripts);
    blocks("list", "numitems", p.lists);
    blocks("pgm", "numplines", p.pgms);
}
