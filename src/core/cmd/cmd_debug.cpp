// Three small commands: `debug`, a developer's listing of the build's sizes,
// the memory layout, the named-object store, the observation index and the
// saved results; `more`, the --more-- prompt on demand; `beep`.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "set_private.h"
#include "zanto/break.h"
#include "zanto/dataset.h"
#include "zanto/frontend_services.h"
#include "zanto/interp_state.h"
#include "zanto/mem.h"
#include "zanto/nobj.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/results.h"
#include "zanto/settings.h"

namespace {

// Formats into a fixed buffer, and snprintf cuts a longer line to 255 characters. The arguments go
// through unchecked, so their types have to match the format exactly; hence the casts to int at
// the calls that print sizes.
int print(const char* fmt, auto... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return out_text(buf);
}

// Addresses are handled as unsigned integers so that they can be printed in hexadecimal and
// subtracted even when they belong to unrelated objects.
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A section's head: a newline, a line of dashes, a blank and the name.
void head(const char* name)
{
    out_class = OUT_TEXT;
    out_nl();
    out_class = OUT_RESULT;
    // For Basics, with 6 letters, this gives 72 dashes; with the blank and the name the line is 79
    // columns wide. The fallback of 8 dashes applies only to names longer than 78 characters.
    int n = 78 - static_cast<int>(std::strlen(name));
    if (n < 0)
        n = 8;
    out_repeat('-', n);
    out_text(std::string(" ") + name + "\n");
    // The sections print their lines without setting a class, so the head leaves the text class in
    // force for them.
    out_class = OUT_TEXT;
}

// Like the other sections it returns break_rc, and cmd_debug stops the listing when that is not 0.
int basics()
{
    head("Basics");
    print("%20s = %d\n", "version", 820);
    print("%20s = %d\n", "lastest", res_store.estate);
    print("%20s = %d\n", "sysclock", interp_state.cmd_clock);
    print("%20s = %d\n", "break", break_ok ? 1 : 0);
    print("pollrate=%d  polltime=%d\n", settings.pollrate, settings.polltime);
    // The operating-system line names the two families of the original
    // platform; on this one there is none.
    return break_rc;
}

int sizes()
{
    head("Sizes");
    // Byte order 2: least significant byte first.
    print("%20s = %d\n", "BYTEORDER", 2);
    out_nl();
    // sizeof yields a size_t, while %d takes an int, so each size is converted before it is
    // passed.
    print("%20s = %d\n", "sizeof(char)", int(sizeof(char)));
    print("%20s = %d %d\n", "sizeof(short int)", int(sizeof(short)), int(sizeof(unsigned short)));
    print("%20s = %d %d\n", "sizeof(int)", int(sizeof(int)), int(sizeof(unsigned)));
    print("%20s = %d %d\n", "sizeof(long)", int(sizeof(long)), int(sizeof(unsigned long)));
    print("%20s = %d %d\n", "sizeof(float)", int(sizeof(float)), int(sizeof(float)));
    print("%20s = %d %d\n", "sizeof(double)", int(sizeof(double)), int(sizeof(double)));
    print("%20s = %d %d\n", "sizeof(char *)", int(sizeof(char*)), int(sizeof(const char*)));
    out_nl();
    const struct { const char* name; int size; } types[] = {
        {"sizeof(boolean)", int(sizeof(bool))},         {"sizeof(UByte)", int(sizeof(std::uint8_t))},
        {"sizeof(SByte)", int(sizeof(std::int8_t))},    {"sizeof(Int2)", int(sizeof(std::int16_t))},
        {"sizeof(UInt2)", int(sizeof(std::uint16_t))},  {"sizeof(Int4)", int(sizeof(std::int32_t))},
        {"sizeof(UInt4)", int(sizeof(std::uint32_t))},  {"sizeof(Int)", int(sizeof(int))},
        {"sizeof(Pint)", int(sizeof(std::intptr_t))},   {"sizeof(UPint)", int(sizeof(std::uintptr_t))},
        {"sizeof(Float)", int(sizeof(float))},          {"sizeof(Double)", int(sizeof(double))},
        {"sizeof(Filepos)", int(sizeof(std::int64_t))},
    };
    for (const auto& t : types)
        print("%20s = %d\n", t.name, t.size);
    return break_rc;
}

int term()
{
    head("Term");
    return break_rc;
}

int memory()
{
    head("Memory");
    print("maxmaxvar=%d maxlrecl=%d\n", ds_vartab.maxmaxvar, ds_vartab.maxlrecl);
    print("conslen=%d macrolen=%d\n", ds_vartab.conslen, ds_vartab.macrolen);
    mem_tracklist(ds_obsarea.begin_of_memory);
    out_nl();
    // A reference and not a copy, so the values printed are those of the live data area.
    const ds_obsarea_t& a = ds_obsarea;
    print("nvar %d nobs %d\n", a.nvar, a.nobs);
    print("mvar %d mobs %d tobs %d\n", a.mvar, a.mobs, a.tobs);
    print("lrecl %d\n", a.lrecl);
    print("%8zx memsize\n", a.memsize);
    print("%8zx xtraptr\n", addr(a.xtraptr));
    print("%8zx vlblptr\n", addr(a.vlblptr));
    print("%8zx cddaptr\n", addr(a.cddaptr));
    print("%8zx begin_of_memory\n", addr(a.begin_of_memory));
    print("%8zx cur_tm\n", a.cur_tm);
    // A block allocated and freed at once shows where the heap stands
    // against the matsize probe.
    void* block = mem_alloc(12800);
    // The address is turned into a number before the block is freed, because the pointer's own
    // value may not be used after that. If no block was given, the address stands as 0 in the line
    // below.
    const std::uintptr_t at = addr(block);
    if (block)
        mem_free(block);
    print("matsize=%d\n", settings.matsize);
    const std::uintptr_t probe = addr(ds_memsettings.matsize_probe);
    // The difference is unsigned. A block below the probe wraps around: with 64-bit numbers, 1000
    // - 3000 in hexadecimal prints as ffffffffffffe000.
    print("unfree %zx - %zx = %lx\n", at, probe, static_cast<unsigned long>(at - probe));
    return break_rc;
}

int map()
{
    head("Map");
    nobj_check();
    return break_rc;
}

// The observation index: entries 0 to mobs - 1 hold the record numbers 0 to
// mobs - 1, the entries from mobs to tobs - 1 the numbers from mobs on.
int obstest(int* failed)
{
    head("Obstest");
    const ds_obsarea_t& a = ds_obsarea;
    for (int i = 0; i < a.mobs; ++i) {
        // The entry is unsigned, so the one comparison covers the whole range: with mobs at 5, the
        // numbers 0 to 4 pass. Only the range is tested, not whether a number occurs twice.
        if (a.index[i] >= std::uint32_t(a.mobs)) {
            *failed = 9998;
            // The 0 does not mean success here. The code in failed carries the outcome, and
            // cmd_debug looks at it before the returned value.
            return 0;
        }
    }
    for (int i = a.mobs; i < a.tobs; ++i) {
        if (a.index[i] < std::uint32_t(a.mobs) || a.index[i] > std::uint32_t(a.tobs)) {
            *failed = 9997;
            return 0;
        }
    }
    out_text("(obsptrs checked)\n");
    return break_rc;
}

int os()
{
    head("OS");
    // The address of this local variable stands in for the stack pointer, since it lies in the
    // current stack frame.
    int local = 0;
    print("Stack pointer = %p\n", static_cast<void*>(&local));
    return break_rc;
}

int retvals()
{
    head("Retvals");
    res_r_dump();
    return break_rc;
}

int class_section()
{
    // This section reads the rest of the command itself. It allows no variable list, if or in, and
    // takes the options top, summary and type(). The parse and option checks come before the head,
    // so a bad command prints no head.
    prs_cmd.spec_varlist = prs_notallowed;
    prs_cmd.spec_if = prs_notallowed;
    prs_cmd.spec_in = prs_notallowed;
    prs_cmd.spec_options = 0;
    if (const int rc = prs_standard())
        return rc;
    const bool top = prs_opt_onoff("top", 3, 0) != 0;
    const bool summary = prs_opt_onoff("summary", 3, 0) != 0;
    char type[500] = {};
    prs_opt_string("type", 4, type, sizeof type);
    if (const int rc = prs_opt_check())
        return rc;
    head("Class");
    // The listing is supplied through a hook that may be unset, in which case the head is all that
    // appears. The type text lives in this function's buffer and is valid only during the call.
    if (settings_hooks.class_describe)
        return settings_hooks.class_describe(top, summary, type);
    return break_rc;
}

}  // namespace

int cmd_debug(int)
{
    out_classguard guard;
    const std::string word = tok_next(tok_delims_std);
    // With no word the command only lists the section names and succeeds.
    if (word.empty()) {
        out_class = OUT_TEXT;
        out_qtx("{p}\nall basics sizes term memory map\nobstest os retvals{break}\n"
                "only shown if specified:  class\n{p_end}\n");
        return 0;
    }
    const bool all = word == "all";
    int failed = 0;
    struct section {
        const char* name;
        int (*run)();
    };
    // The order here is the order of debug all. obstest has a null function because it takes a
    // pointer for its failure code; the loop calls it directly when it meets the null.
    const section sections[] = {
        {"basics", basics}, {"sizes", sizes}, {"term", term}, {"memory", memory}, {"map", map},
        {"obstest", nullptr}, {"os", os}, {"retvals", retvals},
    };
    for (const section& s : sections) {
        // A word has to match a section name in full; abbreviations are not accepted.
        if (!all && word != s.name)
            continue;
        const int brk = s.run ? s.run() : obstest(&failed);
        // Comes before the test of brk, because a failed obstest returns 0 and would otherwise
        // count as passed.
        if (failed)
            return failed;
        if (brk)
            return brk;
    }
    // Kept out of the table, so that all does not run it. Its options also need the rest of the
    // command line. A word that matches nothing falls through to the final 0.
    if (word == "class")
        return class_section();
    return 0;
}

int cmd_more(int)
{
    // Neither this command nor beep takes arguments; any word after the name is a syntax error.
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    out_waitmore();
    // A break pending after the prompt becomes the command's return code; otherwise this is 0.
    return break_rc;
}

int cmd_beep(int)
{
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    con_beep();
    return 0;
}
