// The `debug` command: a developer's diagnostic listing in sections (the
// build's sizes, the memory layout, the named-object store, the observation
// index, saved results) and, only when asked for, the class system's store
// dump.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// The format must hold exactly one conversion, and it must fit a long long, since v is the only
// argument supplied.
void line(const char* fmt, long long v)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, v);
    out_text(buf);
}

// Names are right-aligned in 20 columns so that the equal signs line up; version, with 7 letters,
// gets 13 blanks in front. A longer name is printed whole and pushes its line to the right.
void named(const char* name, long long v)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%20s = %lld\n", name, v);
    out_text(buf);
}

void named2(const char* name, long long a, long long b)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%20s = %lld %lld\n", name, a, b);
    out_text(buf);
}

void header(const char* name)
{
    out_nlin(OUT_TEXT);
    out_class = OUT_RESULT;  // the rule and the name below
    int n = 78 - static_cast<int>(std::strlen(name));
    // The rule shrinks as the title grows, so headers end in the same column: Basics gets 72
    // dashes, a blank and its 6 letters, 79 columns in all. A title longer than 78 characters
    // falls back to 8 dashes.
    out_repeat('-', n < 0 ? 8 : n);
    out_text(" ");
    out_text(name);
    out_nl();
    out_class = OUT_TEXT;  // kept on purpose: the caller's lines print in the text class
}

void basics()
{
    named("version", 820);
    named("lastest", res_store.estate);
    named("sysclock", interp_state.cmd_clock);
    named("break", break_ok);
    char buf[80];
    std::snprintf(buf, sizeof buf, "pollrate=%d  polltime=%d\n", settings.pollrate, settings.polltime);
    out_text(buf);
}

void sizes()
{
    named("BYTEORDER", 2);
    out_nl();
    named("sizeof(char)", sizeof(char));
    named2("sizeof(short int)", sizeof(short), sizeof(short));
    named2("sizeof(int)", sizeof(int), sizeof(int));
    named2("sizeof(long)", sizeof(long), sizeof(long));
    named2("sizeof(float)", sizeof(float), sizeof(float));
    named2("sizeof(double)", sizeof(double), sizeof(double));
    named2("sizeof(char *)", sizeof(char*), sizeof(char*));
    out_nl();
    // The names from here on are only labels. Apart from Int, Pint and UPint, the sizes are
    // written as constants and do not follow the compiler's types.
    named("sizeof(boolean)", 1);
    named("sizeof(UByte)", 1);
    named("sizeof(SByte)", 1);
    named("sizeof(Int2)", 2);
    named("sizeof(UInt2)", 2);
    named("sizeof(Int4)", 4);
    named("sizeof(UInt4)", 4);
    named("sizeof(Int)", sizeof(int));
    named("sizeof(Pint)", sizeof(void*));
    named("sizeof(UPint)", sizeof(void*));
    named("sizeof(Float)", 4);
    named("sizeof(Double)", 8);
    named("sizeof(Filepos)", 8);
}

void memory()
{
    const ds_obsarea_t& a = ds_obsarea;
    char buf[200];
    std::snprintf(buf, sizeof buf, "maxmaxvar=%d maxlrecl=%d\n", ds_vartab.maxmaxvar, ds_vartab.maxlrecl);
    out_text(buf);
    std::snprintf(buf, sizeof buf, "conslen=%zu macrolen=%zu\n", mac_conslen(), mac_macrolen());
    out_text(buf);
    mem_tracklist(a.begin_of_memory);
    out_nl();
    std::snprintf(buf, sizeof buf, "nvar %d nobs %d\n", a.nvar, a.nobs);
    out_text(buf);
    std::snprintf(buf, sizeof buf, "mvar %d mobs %d tobs %d\n", a.mvar, a.mobs, a.tobs);
    out_text(buf);
    line("lrecl %lld\n", a.lrecl);
    std::snprintf(buf, sizeof buf, "%8zx memsize\n", a.memsize);
    out_text(buf);
    for (auto [p, name] : {std::pair<const void*, const char*>{a.xtraptr, "xtraptr"},
                           {a.vlblptr, "vlblptr"},
                           {a.cddaptr, "cddaptr"},
                           {a.begin_of_memory, "begin_of_memory"}}) {
        // The pointer goes through an integer type to uintmax_t because %jx expects exactly that
        // type.
        std::snprintf(buf, sizeof buf, "%8jx %s\n", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)),
                      name);
        out_text(buf);
    }
    std::snprintf(buf, sizeof buf, "%8zx cur_tm\n", a.cur_tm);
    out_text(buf);
    // A trial allocation, made only to learn where the allocator places a block of this size. The
    // address is turned into an integer before the block is freed, so the later print never uses a
    // dead pointer.
    void* block = mem_alloc(12800);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (block)
        mem_free(block);
    std::snprintf(buf, sizeof buf, "matsize=%d\n", settings.matsize);
    out_text(buf);
    const auto probe = reinterpret_cast<std::uintptr_t>(ds_memsettings.matsize_probe);
    // The difference is unsigned: 5000 - 3000 prints 2000 in hexadecimal, while a block below the
    // probe wraps round to a very large number. A failed allocation shows as address 0.
    std::snprintf(buf, sizeof buf, "unfree %jx - %jx = %jx\n", static_cast<std::uintmax_t>(at),
                  static_cast<std::uintmax_t>(probe), static_cast<std::uintmax_t>(at - probe));
    out_text(buf);
}

// Returns a code at the first bad entry and does not say which one it was. Without an index there
// is nothing to walk and the result is 0.
int obstest()
{
    const ds_obsarea_t& a = ds_obsarea;
    if (a.index) {
        // The first mobs entries must lie below mobs. With mobs at 10, a value of 10 in slot 3
        // returns 9998. The entries are compared as unsigned, so one test covers the whole range.
        for (int i = 0; i < a.mobs; ++i)
            if (a.index[i] >= static_cast<std::uint32_t>(a.mobs))
                return 9998;
        for (int i = a.mobs; i < a.tobs; ++i)
            if (a.index[i] < static_cast<std::uint32_t>(a.mobs) || a.index[i] > static_cast<std::uint32_t>(a.tobs))
                return 9997;
    }
    out_text("(obsptrs checked)\n");
    return 0;
}

// Parses its own options, so it must run while the rest of the command is still unread. The header
// appears only once the options have been accepted, and a syntax error therefore prints no empty
// section.
int class_section()
{
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool top = prs_opt_onoff("top", 3, 0) != 0;
    const bool summary = prs_opt_onoff("summary", 3, 0) != 0;
    char typetext[64] = {};
    prs_opt_string("type", 4, typetext, sizeof typetext);
    if (int rc = prs_opt_check())
        return rc;
    int type = 0;
    // Text that is not an integer is treated like a missing type option, and the dump receives 0.
    if (typetext[0] && lex_atoi(typetext, &type) != 0)
        type = 0;
    header("Class");
    // The class system is reached through a hook; while none is set, the section consists of its
    // header and succeeds.
    return cls_hooks.dump ? cls_hooks.dump(top, summary, type) : 0;
}

}  // namespace

int cmd_debug(int)
{
    out_classguard output;
    const std::string w = tok_next(tok_delims_std);
    if (w.empty()) {
        out_markupin(
            OUT_TEXT,
            "{p}\nall basics sizes term memory map\nobstest os retvals{break}\nonly shown if specified:  class\n{p_end}\n");
        return 0;
    }
    struct section {
        const char* word;
        const char* title;
    };
    static const section sections[] = {{"basics", "Basics"}, {"sizes", "Sizes"},    {"term", "Term"},
                                       {"memory", "Memory"}, {"map", "Map"},        {"obstest", "Obstest"},
                                       {"os", "OS"},         {"retvals", "Retvals"}};
    // Section words must match exactly, and all runs the whole table in its order. class is not in
    // the table, so all leaves it out. A word that matches nothing prints nothing and returns 0.
    for (const section& s : sections) {
        if (w != "all" && w != s.word)
            continue;
        header(s.title);
        const std::string t = s.word;
        int rc = 0;
        if (t == "basics")
            basics();
        else if (t == "sizes")
            sizes();
        else if (t == "memory")
            memory();
        else if (t == "map")
            rc = nobj_check();
        else if (t == "obstest")
            rc = obstest();
        else if (t == "os") {
            // The address of a local variable stands in for the stack pointer, as it lies in the
            // current frame.
            int marker = 0;
            char buf[64];
            std::snprintf(buf, sizeof buf, "Stack pointer = %p\n", static_cast<void*>(&marker));
            out_text(buf);
        } else if (t == "retvals")
            rc = res_r_dump();
        // The first failing section ends the command: under all, an error from obstest means that
        // os and retvals are not shown.
        if (rc)
            return rc;
        // Checked after each section, so a pending break stops the listing before the next header
        // is printed.
        if (break_rc)
            return break_rc;
    }
    if (w == "class")
        return class_section();
    return 0;
}
