// The listing of a parsed dialog file (`_dialog create name, debug`): the
// parse records as the reader understood them, before any list contents are
// built, so that a dialog author sees positions, texts and options.
#include <cstdio>
#include <string>

#include "dlg_file.h"
#include "zanto/print.h"

namespace {

void put(const std::string& text) { out_text(text); }

// "    name:" padded with blanks to 17 characters, then the value.
void field(const char* name, const std::string& value)
{
    std::string label = std::string("    ") + name + ":";
    if (label.size() < 17)
        label.append(17 - label.size(), ' ');
    else
        label += ' ';
    put(label + value + "\n");
}
void field(const char* name, int value) { field(name, std::to_string(value)); }

void control(const dlgf_control& c)
{
    char pos[64];
    std::snprintf(pos, sizeof pos, "%d %d %d %d", c.x, c.y, c.cx, c.cy);
    auto head = [&](const char* fmt) {
        char buf[128];
        std::snprintf(buf, sizeof buf, fmt, c.name.c_str());
        put(buf);
        field("position", pos);
        field("label", c.label);
        field("error", c.error);
    };
    char width[32];
    std::snprintf(width, sizeof width, "%.0f", static_cast<double>(c.buttonwidth));
    switch (c.kind) {
    case DLG_CHECKBOX:
        head("checkbox %s\n");
        field("groupbox", c.groupbox);
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("onclickon", c.onclickon);
        field("onclickoff", c.onclickoff);
        break;
    case DLG_BUTTON:
        head("button %s\n");
        field("onpush", c.onpush);
        break;
    case DLG_TEXT:
        head("text %s\n");
        field("alignment", c.align == 1 ? "center" : c.align == 2 ? "right" : "left");
        break;
    case DLG_RADIO:
        head("radio %s\n");
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("loc", c.loc);
        field("onclickon", c.onclickon);
        field("onclickoff", c.onclickoff);
        break;
    case DLG_GROUPBOX:
        head("groupbox %s\n");
        break;
    case DLG_FRAME:
        head("frame %s\n");
        break;
    case DLG_EDIT:
        head("edit %s\n");
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("onclick", c.onclick);
        field("onchange", c.onchange);
        field("onreturnkey", c.onreturnkey);
        field("max", c.max);
        field("numonly", c.numonly);
        field("password", c.password);
        break;
    case DLG_LISTBOX:
        head("listbox    %s\n");
        field("vdefault", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("contents", c.contents);
        field("values", c.values);
        field("ondblclick", c.ondblclick);
        field("onselchange", c.onselchange);
        field("onselchangelist", c.onselchangelist);
        break;
    case DLG_COMBOBOX:
        head("combobox    %s\n");
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("contents", c.contents);
        field("values", c.values);
        field("dropdown", c.dropdown);
        field("dropdownlist", c.dropdownlist);
        field("append", c.append);
        field("onselchange", c.onselchange);
        field("onselchangelist", c.onselchangelist);
        break;
    case DLG_COLOR:
        head("color %s\n");
        field("default", c.deflt);
        field("option", c.option);
        field("nomemory", c.nomemory);
        field("onchange", c.onchange);
        break;
    case DLG_VARLIST:
        head("varlist     %s\n");
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("allowcat", c.allowcat);
        field("allowts", c.allowts);
        field("varname", c.single);
        break;
    case DLG_SPINNER:
        head("spinner %s\n");
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("onchange", c.onchange);
        field("min", c.min);
        field("max", c.max);
        break;
    case DLG_BROWSE:
    case DLG_EXP:
        head(c.kind == DLG_BROWSE ? "browse %s\n" : "exp %s\n");
        field("dialogtitle", c.dialogtitle);
        field("buttonwidth", width);
        field("default", c.deflt);
        field("nomemory", c.nomemory);
        field("option", c.option);
        field("onchange", c.onchange);
        if (c.kind == DLG_BROWSE) {
            field("save", c.save);
            field("filter", c.filter);
            field("defext", c.defext);
        }
        break;
    default:
        break;
    }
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
