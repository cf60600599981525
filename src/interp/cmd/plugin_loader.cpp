// Plug-ins: loading a library for `program define NAME, plugin`, checking
// its interface version, calling it by program name, with `plugin call` and
// with `plugin xeq`, and unloading it when its program name is dropped.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp_cmd_private.h"
#include "parse_text.h"
#include "plugin_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

constexpr prs_spec plugin_callcmd_syntax{.options = prs_allowed};

namespace {

constexpr int RC_NOTLOADED = 9999;   // library not loaded or not held
constexpr int RC_NOPGINIT = 9998;    // no pginit
constexpr int RC_BADVERSION = 9997;  // interface version not supported
constexpr int MAXARGS = 50;          // arguments of `plugin call`: fewer than this
constexpr std::size_t ARGBYTES = 5000;

using pginit_fn = int32_t (*)(zanto_callbacks*);
using entry_fn = int32_t (*)();
using call_fn = int32_t (*)(int32_t, char**);

// The loaded libraries: a plug-in record holds the number of its library
// (its index + 1), never the address, so that a record read back from the
// object store's file image stays valid.
std::vector<void*> libraries;

std::uint32_t keep_library(void* lib)
{
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (!libraries[i]) {
            libraries[i] = lib;
            return static_cast<std::uint32_t>(i + 1);
        }
    }
    libraries.push_back(lib);
    return static_cast<std::uint32_t>(libraries.size());
}

void unload_library(std::uint32_t handle)
{
    if (handle == 0 || handle > libraries.size() || !libraries[handle - 1])
        return;
    plat_dlclose(libraries[handle - 1]);
    libraries[handle - 1] = nullptr;
}

int version_refused(int major, int minor)
{
    char buf[120];
    std::snprintf(buf, sizeof buf, "plugin interface version is %d.%d.\n", major, minor);
    out_err(buf);
    std::snprintf(buf, sizeof buf, "This Zanto only understands plugin interfaces up to %d.%d.\n", ZANTO_PLUGIN_MAJOR,
                  ZANTO_PLUGIN_MINOR);
    out_err(buf);
    return RC_BADVERSION;
}

int not_loaded(const std::string& path)
{
    out_err("Could not load plugin: " + path + "\n");
    return RC_NOTLOADED;
}

// The owner a record of the current context carries: empty for a plug-in
// defined outside an ado-file or named like its file.
std::string effective_owner(const char* name)
{
    const char* owner = interp_state.prog_owner;
    return std::strcmp(owner, name) == 0 ? std::string() : std::string(owner);
}

// The plug-in of that name for the current owning file, else the unowned one.
plugin_rec* find_plugin(const char* name)
{
    const std::string owner = effective_owner(name);
    plugin_rec* unowned = nullptr;
    for (void* p = nobj_lookup(name, NOBJ_PLUGIN); p; p = nobj_findnext(p, NOBJ_PLUGIN)) {
        plugin_rec* r = static_cast<plugin_rec*>(p);
        if (owner == r->owner)
            return r;
        if (!r->owner[0])
            unowned = r;
    }
    return unowned;
}

// The library file: an absolute path must exist; any other name is looked
// for along the ado path (also in letter folders).
int locate(const std::string& file, std::string& found)
{
    if (path_isurl(file.c_str()))
        return not_loaded(file);  // code is loaded from local files only
    if (path_isabs(file.c_str())) {
        if (plat_stat(file.c_str()) != PLAT_FILE)
            return err_file(RC_FILENOTFOUND, file.c_str());
        found = file;
        return 0;
    }
    if (file.empty() || !prog_adopath_findfile(file.c_str()))
        return err_file(RC_FILENOTFOUND, file.c_str());
    char path[PATH_BUFSIZE];
    std::snprintf(path, sizeof path, "%s", fname_buf);
    path_absolute_found(path);
    found = path;
    return 0;
}

// Calls an entry of the record's library.  kind 0: the entry named by the
// next token (`plugin xeq`); 1: zanto_entry (the program name); 2:
// zanto_call with the arguments (`plugin call`).
int invoke(const plugin_rec rec, int kind, int argc, char** argv)
{
    if (rec.major != ZANTO_PLUGIN_MAJOR)
        return version_refused(rec.major, rec.minor);
    plugin_table_fill();
    std::string entry = kind == 1 ? "zanto_entry" : kind == 2 ? "zanto_call" : tok_next(tok_delims_file);
    void* lib = plugin_library(rec.handle);
    if (!lib)
        return RC_NOTLOADED;
    if (entry.empty())
        return err_msg(RC_SYNTAX);
    void* sym = plat_dlsym(lib, entry.c_str());
    if (!sym) {
        // A missing entry is refused, never called.
        out_err("entry point " + entry + " not found in plugin " + rec.path + "\n");
        return RC_NOTFOUND;
    }
    out_classguard guard;
    out_applyclass(OUT_TEXT);
    if (kind == 2)
        return reinterpret_cast<call_fn>(sym)(argc, argv);
    return reinterpret_cast<entry_fn>(sym)();
}

// An argument without its outer double quotes or compound quotes; a text
// beginning with "(" keeps its group.
std::string argument_text(const std::string& item)
{
    using namespace parsetext;
    if (item.size() >= 2 && item[0] == '"' && item.back() == '"')
        return item.substr(1, item.size() - 2);
    if (item.size() >= 4 && cquote_at(item, 0) && item.compare(item.size() - 2, 2, "\"'") == 0)
        return item.substr(2, item.size() - 4);
    return item;
}

// The option texts after the comma of `plugin call`, each into the buffer
// with its terminating zero, trimmed, its address in args.
int collect_args(const char* options, std::vector<char>& buffer, std::vector<char*>& args)
{
    using namespace parsetext;
    const std::string text = options ? options : "";
    std::vector<std::string> items;
    for (const opt_item& o : option_items(text, 0))
        items.push_back(item_text(text, o));
    if (items.size() >= MAXARGS)
        return err_msg(1003);
    buffer.assign(ARGBYTES, '\0');
    std::size_t used = 0;
    for (const std::string& item : items) {
        const std::string raw = argument_text(item);
        if (used + raw.size() + 1 >= ARGBYTES) {
            out_err("options too long\n");
            return 1003;
        }
        const std::string trimmed = trim(raw);
        std::memcpy(buffer.data() + used, trimmed.c_str(), trimmed.size() + 1);
        args.push_back(buffer.data() + used);
        used += trimmed.size() + 1;
    }
    return 0;
}

// The plug-in named by the next token, for `plugin call` and `plugin xeq`.
int named_plugin(plugin_rec* out)
{
    const std::string name = tok_next(tok_delims_std);
    plugin_rec* r = name.empty() ? nullptr : find_plugin(name.c_str());
    if (!r)
        return err_msg(RC_UNRECOGNIZED);
    *out = *r;
    return 0;
}

int plugin_callcmd()
{
    plugin_rec rec;
    if (int rc = named_plugin(&rec))
        return rc;
    if (int rc = prs_standard(plugin_callcmd_syntax))
        return rc;
    std::vector<char> buffer;
    std::vector<char*> args;
    if (prs_cmd.opts.count > 0)
        if (int rc = collect_args(prs_cmd.opts.start[0], buffer, args))
            return rc;
    plugin_context = plugin_call_context{};
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        plugin_context.varlist.push_back(prs_vl_var(i));
    plugin_context.has_if = prs_cmd.if_given != 0;
    if (prs_cmd.in_given) {
        plugin_context.in_first = prs_cmd.in_first;
        plugin_context.in_last = prs_cmd.in_last;
    }
    args.push_back(nullptr);
    return invoke(rec, 2, static_cast<int>(args.size()) - 1, args.data());
}

int plugin_xeqcmd()
{
    plugin_rec rec;
    if (int rc = named_plugin(&rec))
        return rc;
    plugin_context = plugin_call_context{};
    return invoke(rec, 0, 0, nullptr);
}

}  // namespace

void* plugin_library(std::uint32_t handle)
{
    return handle >= 1 && handle <= libraries.size() ? libraries[handle - 1] : nullptr;
}

int plugin_load(const char* name, const char* using_file)
{
    interp_state_t& st = interp_state;
    const std::string owner = effective_owner(name);
    if (void* old = prog_find(name, st.prog_owner, 3)) {
        if (nobj_typeof(old) == NOBJ_PLUGIN || owner == prog_header(old)->owner)
            return err_name(3, name);
    }
    const std::string file = using_file && *using_file ? using_file : std::string(name) + ".plugin";
    std::string path;
    if (int rc = locate(file, path))
        return rc;
    std::string why;
    void* lib = plat_dlopen(path.c_str(), &why);
    if (!lib)
        return not_loaded(path);
    auto init = reinterpret_cast<pginit_fn>(plat_dlsym(lib, "pginit"));
    if (!init) {
        plat_dlclose(lib);
        return RC_NOPGINIT;
    }
    plugin_table_fill();
    const std::uint32_t v = static_cast<std::uint32_t>(init(&plugin_table));
    const int major = static_cast<int>(v & 0xFFFF), minor = static_cast<int>(v >> 16);
    if (major > ZANTO_PLUGIN_MAJOR) {
        plat_dlclose(lib);
        return version_refused(major, minor);
    }
    void* p = nobj_new(name, NOBJ_PLUGIN, 0, sizeof(plugin_rec));
    if (!p) {
        plat_dlclose(lib);
        return err_msg(RC_NOMEM);
    }
    plugin_rec* r = static_cast<plugin_rec*>(p);
    std::memset(r, 0, sizeof *r);
    r->adostamp = st.loading ? 0 : st.adoload_stamp;
    r->lastuse = st.cmd_clock;
    r->handle = keep_library(lib);
    r->major = static_cast<std::uint16_t>(major);
    r->minor = static_cast<std::uint16_t>(minor);
    r->rclass = 1;
    lex_copyn(r->path, path.c_str(), sizeof r->path);
    lex_copyn(r->owner, owner.c_str(), sizeof r->owner);
    return 0;
}

int plugin_run(void* record)
{
    plugin_context = plugin_call_context{};
    return invoke(*static_cast<const plugin_rec*>(record), 1, 0, nullptr);
}

void plugin_unload(void* record)
{
    unload_library(static_cast<plugin_rec*>(record)->handle);
    static_cast<plugin_rec*>(record)->handle = 0;
}

int cmd_plugin(int)
{
    const std::string w = tok_next(tok_delims_std);
    if (!w.empty() && prs_isabbrev(w.c_str(), "xeq", 3))
        return plugin_xeqcmd();
    if (!w.empty() && prs_isabbrev(w.c_str(), "call", 4))
        return plugin_callcmd();
    return err_msg(RC_SYNTAX);
}
