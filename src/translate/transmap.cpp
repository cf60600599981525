// The extension map and the transmap command.  When translate forms a
// translator's name from the file names, the input extension passes through
// the map first, so that a help file (hlp) is translated as a qtx document.
//   transmap query [ext]
//   transmap define ext [ext]
// The map has ten slots applied in slot order; it is reset, loaded and saved
// with the other preferences (sections "trmap0" ... "trmap9").
#include <cstring>
#include <string>

#include "translate_store.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/translate/translate.h"

// Factory contents from the start: hlp maps to qtx.
trans_mapslot trans_map[TRANS_MAPSLOTS] = {{1, "hlp", "qtx"}};

namespace {

constexpr int MAP_COLUMN = 18;           // where the to-extension starts, after the dot
constexpr std::size_t STORE_BUF = 4096;  // stored extensions are read whole to see their length

void set_text(char (&field)[TRANS_EXTMAX + 1], const std::string& text)
{
    lex_copyn(field, text.c_str(), sizeof field);
}

std::string section_of(int slot) { return "trmap" + std::to_string(slot); }

// The next word of the line without one leading dot; empty at the end.
std::string next_extension()
{
    std::string ext = tok_next(tok_delims_std);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return ext;
}

// The first slot in use mapping this extension; nullptr when none does.
trans_mapslot* find_mapping(const std::string& from)
{
    for (trans_mapslot& s : trans_map)
        if (s.inuse && from == s.from)
            return &s;
    return nullptr;
}

void print_heading()
{
    out_nlin(OUT_TEXT);
    out_text("extension          maps to\n");
    out_qtx("{hline 30}\n");
}

// ".from" padded to the column in the text class, then ".to" (or the given
// text) in the result class and the line end.
int print_mapping(const std::string& from, const std::string& to)
{
    out_textin(OUT_TEXT, "." + from);
    out_spaces(MAP_COLUMN - static_cast<int>(from.size()));
    out_textin(OUT_RESULT, to);
    return out_nlin(OUT_TEXT);
}

}  // namespace

// ---- The map -------------------------------------------------------------------------------------

void trans_mapreset()
{
    for (trans_mapslot& s : trans_map)
        s.inuse = 0;
    trans_map[0].inuse = 1;
    set_text(trans_map[0].from, "hlp");
    set_text(trans_map[0].to, "qtx");
}

void trans_mapapply(std::string& ext)
{
    for (const trans_mapslot& s : trans_map)
        if (s.inuse && ext == s.from)
            ext = s.to;
}

void trans_mapload()
{
    for (int i = 0; i < TRANS_MAPSLOTS; ++i) {
        trans_mapslot& s = trans_map[i];
        const std::string section = section_of(i);
        std::int32_t inuse = -1;
        char buf[32];
        if (win_regget(section.c_str(), "inuse", nullptr, buf, sizeof buf) && buf[0]) {
            int v = 0;
            if (lex_atoi(lex_skipblanks(buf), &v) == 0)
                inuse = v;
        }
        if (inuse != -1)
            s.inuse = static_cast<unsigned char>(inuse & 0xff);
        if (!s.inuse)
            continue;
        std::string from(STORE_BUF, '\0'), to(STORE_BUF, '\0');
        win_regget(section.c_str(), "from", "", from.data(), from.size());
        win_regget(section.c_str(), "to", "", to.data(), to.size());
        from.resize(std::strlen(from.c_str()));
        to.resize(std::strlen(to.c_str()));
        // A stored extension longer than a slot holds cannot have been
        // written by transmap: the slot's mapping is dropped.
        if (from.size() > TRANS_EXTMAX || to.size() > TRANS_EXTMAX) {
            s.inuse = 0;
            continue;
        }
        if (!from.empty())
            set_text(s.from, from);
        if (!to.empty())
            set_text(s.to, to);
    }
}

void trans_mapsave()
{
    win_regbatch batch;
    for (int i = 0; i < TRANS_MAPSLOTS; ++i) {
        const trans_mapslot& s = trans_map[i];
        const std::string section = section_of(i);
        trst_saver{section.c_str()}("inuse", std::int32_t{s.inuse});
        if (s.inuse) {
            win_regput(section.c_str(), "from", s.from);
            win_regput(section.c_str(), "to", s.to);
        }
    }
}

// ---- The subcommands --------------------------------------------------------------------------------

namespace {

int trans_mapdefine()
{
    const std::string from = next_extension();
    if (from.empty())
        return err_msg(RC_SYNTAX);
    const std::string to = next_extension();
    if (to.empty()) {
        if (trans_mapslot* s = find_mapping(from))
            s->inuse = 0;
        return 0;
    }
    for (const std::string* ext : {&from, &to}) {
        if (ext->size() > TRANS_EXTMAX) {
            out_classguard guard;
            out_err("extension ." + *ext + " too long: at most 32 characters\n");
            return RC_SYNTAX;
        }
    }
    for (trans_mapslot& s : trans_map) {
        if (!s.inuse) {
            s.inuse = 1;
            set_text(s.from, from);
            set_text(s.to, to);
            return 0;
        }
        if (from == s.from) {
            set_text(s.to, to);
            return 0;
        }
    }
    out_classguard guard;
    out_err("too many mapping defined\n");
    return RC_TOOMANYVALUES;
}

int trans_mapquery()
{
    const std::string ext = next_extension();
    if (!ext.empty()) {
        res_r_clear();
        print_heading();
        const trans_mapslot* s = find_mapping(ext);
        const int rc = print_mapping(ext, s ? "." + std::string(s->to) : std::string("not mapped"));
        res_r_macro("suffix", s ? s->to : ext.c_str());
        return rc;
    }
    bool any = false;
    for (const trans_mapslot& s : trans_map)
        any = any || s.inuse;
    if (!any) {
        out_classguard guard;
        out_err("no mapping defined\n");
        return RC_NOTFOUND;
    }
    print_heading();
    int rc = 0;
    for (const trans_mapslot& s : trans_map)
        if (s.inuse)
            rc = print_mapping(s.from, "." + std::string(s.to));
    return rc;
}

}  // namespace

int cmd_transmap(int)
{
    trans_firstcall();
    out_classguard guard;
    const std::string sub = tok_next(tok_delims_std);
    if (sub.empty())
        return err_msg(RC_SYNTAX);
    if (prs_isabbrev(sub.c_str(), "query", 1))
        return trans_mapquery();
    if (prs_isabbrev(sub.c_str(), "define", 3))
        return trans_mapdefine();
    return err_notallowed(sub.c_str());
}
