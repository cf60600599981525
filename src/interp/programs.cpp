// The program store: the `program` command (define, list, drop, dir), the
// stored form of a program, the reading of a body up to `end` (or until the
// braces of a block balance), lookup by name and owning ado-file, and dropping.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Keeps user programs as named objects and carries out the commands that define, list and drop
// them. A definition is read line by line until `end` or until its braces balance, then packed
// into one block: header, table of line offsets, text. Each header records an owner, the file a
// subprogram belongs to, and lookup, listing and dropping all depend on it; a main program has an
// empty owner. The interpreter state supplies the current owner and the class-file flag, so both
// must be set before prog_define runs.
constexpr prs_spec program_define_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

// The header size is rounded up to a multiple of 4 so that the 32-bit offset table behind it is
// aligned: 61 would become 64, and 64 stays 64.
constexpr std::size_t HDR = (sizeof(prog_hdr) + 3) & ~std::size_t{3};

// The offsets count from the start of the body, not from the end of the table, so a line's address
// is simply body plus offset.
const std::int32_t* offsets(const void* body)
{
    return reinterpret_cast<const std::int32_t*>(static_cast<const char*>(body) + HDR);
}

// The owner a program's header records: empty for a program named like its
// file and for programs defined outside ado-files.
bool same_owner(const void* body, const char* name, const char* owner)
{
    const char* stored = prog_header(body)->owner;
    // With name "foo", owner "foo" becomes empty while owner "bar" stays "bar"; prog_define
    // applies the same rule when it fills the header.
    const char* eff = (owner && std::strcmp(owner, name) != 0) ? owner : "";
    return std::strcmp(stored, eff) == 0;
}

void print_class(unsigned char cls) { out_applyclass(cls); }

}  // namespace

int prog_nlines(const void* body) { return nobj_len(body); }

// The result points at the count byte of leading blanks; the text itself starts one byte later.
const char* prog_line(const void* body, int k) { return static_cast<const char*>(body) + offsets(body)[k]; }

// Bit 1 of mode searches programs and bit 2 plug-ins. A program owned by the given owner wins,
// then an unowned one, then a plug-in. A subprogram of some other owner is never returned, so
// foo's "sub" stays invisible to bar.
void* prog_find(const char* name, const char* owner, int mode)
{
    if (!name || !*name)
        return nullptr;
    const char* own = owner ? owner : "";
    void* unowned = nullptr;
    if (mode & 1) {
        for (void* p = nobj_lookup(name, NOBJ_PROGRAM); p; p = nobj_findnext(p, NOBJ_PROGRAM)) {
            const char* o = prog_header(p)->owner;
            if (*own && std::strcmp(o, own) == 0)
                return p;
            // Only remembered, because a program with the wanted owner may still follow among
            // those of the same name.
            if (!*o)
                unowned = p;
        }
    }
    if (unowned)
        return unowned;
    if (mode & 2) {
        if (void* p = nobj_lookup(name, NOBJ_PLUGIN))
            return p;
    }
    return nullptr;
}

// Stricter than prog_find: there is no fallback to an unowned program of the same name. On a null
// result, exists tells whether the owner's main program is stored, which separates a missing
// subprogram from a missing file.
void* prog_find_scoped(const char* name, const char* owner, bool* exists)
{
    // The main program of a file is stored with an empty owner, so it has to be looked up that
    // way.
    if (std::strcmp(name, owner) == 0) {
        void* p = prog_find(name, "", 1);
        *exists = p != nullptr;
        return p;
    }
    for (void* p = nobj_lookup(name, NOBJ_PROGRAM); p; p = nobj_findnext(p, NOBJ_PROGRAM))
        if (std::strcmp(prog_header(p)->owner, owner) == 0) {
            *exists = true;
            return p;
        }
    *exists = prog_find(owner, "", 1) != nullptr;
    return nullptr;
}

// Gives the byable mode set by program_define, 0 to 3, or 9 when no program is found; plug-ins are
// not searched.
int prog_bymode(const char* name)
{
    const void* p = prog_find(name, interp_state.prog_owner, 1);
    return p ? prog_header(p)->bymode : 9;
}

bool prog_drop(const char* name)
{
    void* p = prog_find(name, interp_state.prog_owner, 3);
    if (!p)
        return false;
    if (nobj_typeof(p) == NOBJ_PROGRAM) {
        if (prog_header(p)->running)
            return false;
        // For a program from a class file the whole family counts: one running member is enough to
        // refuse the drop before anything has been freed.
        if (prog_header(p)->classfile) {
            for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
                 q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
                if (prog_header(q)->running &&
                    (std::strcmp(nobj_name(q), name) == 0 || std::strcmp(prog_header(q)->owner, name) == 0))
                    return false;
            }
        }
    }
    // Every program with the name and no owner, and every subprogram it owns.
    for (bool again = true; again;) {
        // Freeing q ends the walk, since the next step would start from a freed object; the search
        // begins again from the front until a full pass frees nothing. Running programs are
        // skipped, so they cannot keep the loop going.
        again = false;
        for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
             q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
            const char* o = prog_header(q)->owner;
            if ((!*o && std::strcmp(nobj_name(q), name) == 0) || std::strcmp(o, name) == 0) {
                if (prog_header(q)->running)
                    continue;
                nobj_free(q);
                again = true;
                break;
            }
        }
    }
    // Plug-ins of that name go as well, even if the lookup above found a program. The unload hook
    // runs first because it needs the object.
    while (void* q = nobj_lookup(name, NOBJ_PLUGIN)) {
        if (prog_hooks.plugin_unload)
            prog_hooks.plugin_unload(q);
        nobj_free(q);
    }
    return true;
}

// Gives the net count of opening braces: "while x {" is 1 and "} else {" is 0, so the latter
// leaves a block open. The result is negative when closing braces prevail.
int prog_braces(const char* text)
{
    int n = 0;
    bool dq = false;
    for (const char* p = text; (p = flow_unquoted(p, dq)) != nullptr; ++p) {
        if (*p == '{')
            ++n;
        else if (*p == '}')
            --n;
    }
    return n;
}

namespace {

// The stored form of a line: its count of leading blanks, then the text with
// runs of blanks outside double quotes collapsed and a trailing blank removed.
std::string store_form(const char* line)
{
    int lead = 0;
    const char* p = line;
    while (*p == ' ') {
        ++lead;
        ++p;
    }
    // The count must fit one byte, so more than 255 leading blanks are stored as 255. For a line
    // that does not start with a blank this byte is zero, which means the stored form cannot be
    // measured with strlen.
    std::string out(1, static_cast<char>(lead > 255 ? 255 : lead));
    bool dq = false;
    for (; *p; ++p) {
        if (*p == '"')
            dq = !dq;
        // Three blanks, then di, two blanks and "a  b" in quotes are stored as the byte 3 followed
        // by di, one blank and the quoted text with both its blanks.
        if (*p == ' ' && !dq && !out.empty() && out.size() > 1 && out.back() == ' ')
            continue;
        out += *p;
    }
    // A line of exactly 32 blanks is stored as the single byte 32, which equals a blank; the size
    // test keeps that count byte from being removed.
    if (out.size() > 1 && out.back() == ' ')
        out.pop_back();
    return out;
}

// Reading state kept between calls of prog_bodyline. In brace mode the first line is supplied by
// the caller, and balance holds the braces still open after the lines read so far.
struct body_reader {
    bool brace_mode = false;
    int balance = 0;
    bool first_pending = false;
    std::string first;
};

// One line of a body into out: its stored length, 0 at the end of the body,
// or a negative code.
int prog_bodyline(body_reader& r, std::string& out, std::size_t room, int lineno)
{
    interp_state_t& st = interp_state;
    // Even an empty line needs two bytes, the count byte and the terminator. It also follows that
    // a stored length is at least 1, which leaves 0 free to mean the end of the body.
    if (room < 2)
        return -RC_LIMIT;
    const char* line;
    if (r.brace_mode && r.first_pending) {
        r.first_pending = false;
        r.balance = prog_braces(r.first.c_str());
        line = r.first.c_str();
    } else {
        // Tested before the next line is read, so the line that closes the block is itself stored.
        // After "while x {" the balance is 1, after "}" it is 0, and the following call ends the
        // body.
        if (r.brace_mode && r.balance <= 0)
            return 0;
        if (out_quiet < OUT_QUIETLY) {
            char num[16];
            std::snprintf(num, sizeof num, "%3d", lineno);
            out_classkeep keep;
            out_textin(OUT_TEXT2, num);
        }
        // Input that runs out before the body ends gives 612, unless the user pressed break.
        if (prog_nextline(true) != 0) {
            out_nl();
            return break_rc ? -RC_BREAK : -612;
        }
        line = st.line;
        if (r.brace_mode)
            r.balance += prog_braces(line);
    }
    {
        // Looking for `end` moves the tokenizer to the body line, so its position is guarded for
        // the length of this block.
        tok_posguard keep;
        tok_begin(line);
        const char* w = tok_next(tok_delims_std);
        // Only the first word counts. A block that ends by its braces has no `end` line, so one
        // met there stops the definition.
        if (std::strcmp(w, "end") == 0)
            return r.brace_mode ? -RC_BREAK : 0;
    }
    out = store_form(line);
    // The extra byte is the terminator, which prog_define also counts and copies.
    if (out.size() + 1 > room)
        return -RC_LIMIT;
    return static_cast<int>(out.size());
}

}  // namespace

int prog_define(const char* name, int rclass, int bymode, bool sortpreserve, const char* first_line)
{
    interp_state_t& st = interp_state;
    bool discard = false;
    if (void* old = prog_find(name, st.prog_owner, 3)) {
        if (same_owner(old, name, st.prog_owner) || nobj_typeof(old) == NOBJ_PLUGIN) {
            // When a class file is loaded again over a program that came from a class file, the
            // stored one is kept. The new body is still read to its end, so that its lines do not
            // remain in the input, and is then thrown away.
            if (st.classfile && nobj_typeof(old) == NOBJ_PROGRAM && prog_header(old)->classfile)
                discard = true;
            else
                return err_name(3, name);
        }
    }
    body_reader r;
    if (first_line) {
        r.brace_mode = true;
        r.first_pending = true;
        r.first = first_line;
    }
    std::vector<std::string> lines;
    std::size_t used = 0;
    const std::size_t conslen = mac_conslen();
    std::string one;
    for (;;) {
        // prog_bodyline refuses a line that does not fit room with its terminator, so used never
        // exceeds PROG_MAXTEXT and this subtraction cannot wrap.
        std::size_t room = PROG_MAXTEXT - used;
        if (room > conslen)
            room = conslen;
        const int n = prog_bodyline(r, one, room, static_cast<int>(lines.size()) + 1);
        if (n == 0)
            break;
        // A break is passed on without a message; other codes get their standard one.
        if (n < 0)
            return -n == RC_BREAK ? RC_BREAK : err_msg(-n);
        // The end of the body is recognised before this test, so a program of exactly
        // PROG_MAXLINES lines is accepted.
        if (lines.size() >= static_cast<std::size_t>(PROG_MAXLINES))
            return err_msg(RC_LIMIT);
        used += one.size() + 1;
        lines.push_back(one);
    }
    // An empty body stores nothing and still counts as success.
    if (lines.empty() || discard)
        return 0;
    // There is one offset more than there are lines, the last marking the end of the text. Stored
    // lines of 5 and 8 bytes use 6 + 9 = 15, giving a size of HDR + 12 + 15 and offsets HDR + 12,
    // HDR + 18 and HDR + 27.
    const std::size_t noff = lines.size() + 1;
    const std::size_t size = HDR + 4 * noff + used;
    void* p = nobj_new(name, NOBJ_PROGRAM, static_cast<int>(lines.size()), size);
    if (!p)
        return err_msg(950);
    // Clearing the block also leaves the owner empty, which is what marks a main program when the
    // copy below is skipped.
    std::memset(p, 0, size);
    prog_hdr* h = prog_header(p);
    h->adostamp = st.loading ? 0 : st.adoload_stamp;
    h->lastuse = st.cmd_clock;
    h->classfile = st.classfile ? 1 : 0;
    h->rclass = static_cast<std::uint8_t>(rclass);
    h->bymode = static_cast<std::uint8_t>(bymode);
    h->sortpreserve = sortpreserve ? 1 : 0;
    // The version in force at the time of definition is kept with the program.
    h->version = static_cast<std::int16_t>(st.version);
    // A program named like its file gets no owner, which lets prog_find return it to any caller.
    // Longer owner names are cut to fit the field.
    if (std::strcmp(st.prog_owner, name) != 0) {
        const std::size_t n = strnlen(st.prog_owner, sizeof h->owner - 1);
        std::memcpy(h->owner, st.prog_owner, n);
        h->owner[n] = '\0';
    }
    auto* off = reinterpret_cast<std::int32_t*>(static_cast<char*>(p) + HDR);
    std::size_t at = HDR + 4 * noff;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        off[k] = static_cast<std::int32_t>(at);
        // The copy goes by size because the count byte may be zero, and a string copy would stop
        // there.
        std::memcpy(static_cast<char*>(p) + at, lines[k].c_str(), lines[k].size() + 1);
        at += lines[k].size() + 1;
    }
    off[lines.size()] = static_cast<std::int32_t>(at);
    return 0;
}

// ---- Listing -------------------------------------------------------------------------

namespace {

// A subprogram "sub" of the file "foo" appears as "foo.sub"; main programs and plug-ins show the
// bare name.
std::string full_name(const void* body)
{
    std::string s;
    if (nobj_typeof(body) == NOBJ_PROGRAM && prog_header(body)->owner[0]) {
        s = prog_header(body)->owner;
        s += ".";
    }
    return s + nobj_name(body);
}

}  // namespace

int prog_listone(const void* body)
{
    out_classguard guard;
    print_class(OUT_TEXT2);
    out_nl();
    std::string head = full_name(body);
    // These codes are the ones program_define chooses; 0 adds nothing to the heading.
    switch (prog_header(body)->rclass) {
    case 1: head += ", rclass"; break;
    case 2: head += ", sclass"; break;
    case 3: head += ", eclass"; break;
    default: break;
    }
    head += ":\n";
    if (out_text(head))
        return RC_BREAK;
    print_class(OUT_RESULT);
    const int n = prog_nlines(body);
    for (int k = 0; k < n; ++k) {
        const char* l = prog_line(body, k);
        char num[16];
        std::snprintf(num, sizeof num, "%3d. ", k + 1);
        std::string text = num;
        // The cast matters where char is signed: a count of 200 would turn negative and then into
        // a huge length.
        text.append(static_cast<unsigned char>(l[0]), ' ');
        text += l + 1;
        text += "\n";
        if (out_text(text))
            return RC_BREAK;
    }
    return break_rc;
}

// Prints the main program first and then each program it owns; a break or error in one listing
// ends the rest.
int prog_listfamily(const char* name)
{
    if (void* p = prog_find(name, "", 1))
        if (int rc = prog_listone(p))
            return rc;
    for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
         q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
        if (std::strcmp(prog_header(q)->owner, name) == 0)
            if (int rc = prog_listone(q))
                return rc;
    }
    return break_rc;
}

namespace {

// A name as typed: a plain name, or file.subprogram.
struct typed_name {
    std::string file, name;
};

typed_name split_name(const std::string& w)
{
    typed_name t;
    // "foo.sub" splits at the first dot into file "foo" and name "sub". A leading dot does not
    // split, so ".sub" stays whole as a plain name.
    const std::size_t dot = w.find('.');
    if (dot != std::string::npos && dot > 0) {
        t.file = w.substr(0, dot);
        t.name = w.substr(dot + 1);
    } else {
        t.name = w;
    }
    return t;
}

void* find_typed(const typed_name& t)
{
    // A plain name follows the usual lookup, plug-ins included. With a file given, the owner must
    // match exactly and only programs are searched.
    if (t.file.empty())
        return prog_find(t.name.c_str(), interp_state.prog_owner, 3);
    for (void* p = nobj_lookup(t.name.c_str(), NOBJ_PROGRAM); p; p = nobj_findnext(p, NOBJ_PROGRAM))
        if (t.file == prog_header(p)->owner)
            return p;
    return nullptr;
}

std::vector<std::string> rest_words()
{
    std::vector<std::string> w;
    for (const char* t = tok_next(tok_delims_blank); *t; t = tok_next(tok_delims_blank))
        w.emplace_back(t);
    return w;
}

int program_dir()
{
    const char* t = tok_next(tok_delims_std);
    if (*t)
        return err_notallowed(t);
    out_classguard guard;
    print_class(OUT_TEXT2);
    long long total = 0;
    char buf[200];
    for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
         q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
        const prog_hdr* h = prog_header(q);
        const char* kind = h->adostamp ? (h->classfile ? "class" : "ado") : "";
        const int size = nobj_capacity(q);
        total += size;
        std::snprintf(buf, sizeof buf, "%5s %8d  %s\n", kind, size, full_name(q).c_str());
        if (out_text(buf))
            return RC_BREAK;
    }
    if (total > 0) {
        // Six blanks put the rule under the size column, which follows a kind of five characters
        // and one blank.
        if (out_spaces(6) || out_qtx("{hline 8}\n"))
            return RC_BREAK;
        std::snprintf(buf, sizeof buf, "      %8lld\n", total);
        if (out_text(buf))
            return RC_BREAK;
    }
    if (out_nl())
        return RC_BREAK;
    for (void* q = nobj_next(nullptr, nullptr, NOBJ_PLUGIN, nullptr); q;
         q = nobj_next(q, nullptr, NOBJ_PLUGIN, nullptr)) {
        std::snprintf(buf, sizeof buf, "%-17s     ||\n", nobj_name(q));
        if (out_text(buf))
            return RC_BREAK;
    }
    return break_rc;
}

int program_list()
{
    std::vector<std::string> words = rest_words();
    if (words.empty() || words[0] == "_all") {
        if (words.size() > 1)
            return err_notallowed(words[1].c_str());
        // Collect first: listing does not change the store, but keep the walk simple.
        std::vector<void*> all;
        for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
             q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr))
            all.push_back(q);
        for (void* q : all) {
            const prog_hdr* h = prog_header(q);
            int rc = 0;
            // Programs from a class file are printed one by one. Of the others only unowned ones
            // are taken here, since prog_listfamily prints their subprograms along with them.
            if (h->classfile)
                rc = prog_listone(q);
            else if (!h->owner[0])
                rc = prog_listfamily(nobj_name(q));
            if (rc)
                return rc;
        }
        return break_rc;
    }
    std::vector<typed_name> names;
    // All names are checked before anything is printed, so one unknown name, or one that belongs
    // to a plug-in, gives only the error.
    for (const std::string& w : words) {
        typed_name t = split_name(w);
        void* p = find_typed(t);
        if (!p || nobj_typeof(p) != NOBJ_PROGRAM)
            return err_name(5, w.c_str());
        names.push_back(t);
    }
    for (const typed_name& t : names) {
        // A plain name lists the whole family; "foo.sub" lists just that subprogram.
        int rc = t.file.empty() ? prog_listfamily(t.name.c_str()) : prog_listone(find_typed(t));
        if (rc)
            return rc;
    }
    return break_rc;
}

int program_drop()
{
    std::vector<std::string> words = rest_words();
    if (words.empty())
        return err_required("name or _all");
    if (words[0] == "_all") {
        if (words.size() > 1)
            return err_notallowed(words[1].c_str());
        // One drop can free several objects, including those the walk would visit next, so the
        // walk starts over after each success and ends with a pass that drops nothing.
        for (bool again = true; again;) {
            again = false;
            for (int type : {NOBJ_PROGRAM, NOBJ_PLUGIN}) {
                for (void* q = nobj_next(nullptr, nullptr, type, nullptr); q;
                     q = nobj_next(q, nullptr, type, nullptr)) {
                    // Subprograms are passed over because they go together with their owner.
                    if (type == NOBJ_PROGRAM && prog_header(q)->owner[0])
                        continue;
                    const std::string name = nobj_name(q);
                    if (prog_drop(name.c_str())) {
                        again = true;
                        break;
                    }
                }
                if (again)
                    break;
            }
        }
        return 0;
    }
    // The whole list is checked first, so a bad name leaves every program in place.
    for (const std::string& w : words) {
        typed_name t = split_name(w);
        if (!t.file.empty()) {
            return out_errline("subprograms not allowed:  " + t.file + "." + t.name + "\n", RC_SYNTAX);
        }
        if (!prog_find(w.c_str(), interp_state.prog_owner, 3))
            return err_name(5, w.c_str());
    }
    // The result is not used, so a name given twice is no error: the second drop simply finds
    // nothing.
    for (const std::string& w : words)
        prog_drop(w.c_str());
    return 0;
}

// `program define`: the name, then options.
int program_define(const char* typed)
{
    interp_state_t& st = interp_state;
    std::string name = typed;
    if (name.empty())
        return err_msg(RC_SYNTAX);
    std::string file;
    const bool member = name[0] == '.';
    // Outside an ado-file "foo.sub" is taken apart into file "foo" and name "sub". While an owner
    // is set the name is left whole and goes to the name check as typed.
    if (!member && !st.prog_owner[0]) {
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos && dot > 0) {
            file = name.substr(0, dot);
            name = name.substr(dot + 1);
            if (int rc = lex_chkname(file.c_str(), true))
                return rc;
        }
    }
    if (member) {
        // A member program of a class is stored under its name without the
        // dots, as a subprogram of the class file being loaded.
        std::size_t i = 0;
        // Only the leading dots are removed: "..new" becomes "new".
        while (i < name.size() && name[i] == '.')
            ++i;
        name.erase(0, i);
        if (int rc = lex_chkname(name.c_str(), true))
            return rc;
    } else if (int rc = lex_chkname(name.c_str(), true)) {
        return rc;
    }
    // Options.
    int rc = prs_standard(program_define_syntax);
    if (rc)
        return rc;
    int rclass = 0, bymode = 0;
    bool sortpreserve = false;
    if (prs_opt_onoff("plugin", 4, 0)) {
        char lib[512] = {};
        prs_opt_string("using", 5, lib, sizeof lib);
        // The option is accepted beside plugin, but its value has no effect.
        prs_opt_onoff("rclass", 1, 0);
        if (int r = prs_opt_check())
            return r;
        // A plug-in has no owner, so neither file.name nor a name with a leading dot is allowed
        // for it.
        if (!file.empty() || member)
            return err_msg(RC_SYNTAX);
        if (!prog_hooks.plugin_define) {
            return out_errline("plug-ins not available\n", 199);
        }
        return prog_hooks.plugin_define(name.c_str(), lib);
    }
    const bool r_ = prs_opt_onoff("rclass", 1, 0) != 0;
    const bool e_ = prs_opt_onoff("eclass", 1, 0) != 0;
    const bool s_ = prs_opt_onoff("sclass", 1, 0) != 0;
    const bool ret_ = prs_opt_onoff("return", 1, 0) != 0;
    prs_opt_onoff("nclass", 1, 0);
    // The codes are 1 for rclass, 2 for sclass and 3 for eclass, and stay 0 when none is asked
    // for. If both eclass and sclass are given without rclass or return, eclass wins.
    if (r_ || (!e_ && !s_ && ret_))
        rclass = 1;
    else if (e_)
        rclass = 3;
    else if (s_)
        rclass = 2;
    if (r_ || ret_)
        rclass = 1;
    char by[200] = {};
    // Cleared first so that the test below speaks for byable alone. The text cannot decide, being
    // empty both when the option is absent and when it is given without content; the latter ends
    // in the error.
    prs_cmd.opts.last_found = 0;
    prs_opt_string("byable", 2, by, sizeof by);
    if (prs_cmd.opts.last_found != 0) {
        std::string b = by;
        auto trim = [](std::string s) {
            while (!s.empty() && s.front() == ' ')
                s.erase(0, 1);
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        };
        // " recall , noheader " splits at the comma and is trimmed to "recall" and "noheader",
        // giving mode 3. "recall" alone or with "header" gives 2 and "onecall" gives 1. A comma
        // after onecall, or one with nothing behind it, is an error.
        std::string first = b, second;
        const std::size_t comma = b.find(',');
        if (comma != std::string::npos) {
            first = b.substr(0, comma);
            second = b.substr(comma + 1);
        }
        first = trim(first);
        second = trim(second);
        const bool has_comma = comma != std::string::npos;
        if (!first.empty() && prs_isabbrev(first.c_str(), "onecall", 1) && !has_comma)
            bymode = 1;
        else if (!first.empty() && prs_isabbrev(first.c_str(), "recall", 1) && !has_comma)
            bymode = 2;
        else if (!first.empty() && prs_isabbrev(first.c_str(), "recall", 1) && has_comma && !second.empty() &&
                 prs_isabbrev(second.c_str(), "header", 3))
            bymode = 2;
        else if (!first.empty() && prs_isabbrev(first.c_str(), "recall", 1) && has_comma && !second.empty() &&
                 prs_isabbrev(second.c_str(), "noheader", 1))
            bymode = 3;
        else {
            return out_errline("option byable() incorrectly specified\n", RC_SYNTAX);
        }
    }
    sortpreserve = prs_opt_onoff("sortpreserve", 4, 0) != 0;
    if ((rc = prs_opt_check()))
        return rc;
    if (file.empty())
        return prog_define(name.c_str(), rclass, bymode, sortpreserve, nullptr);
    // file.subprogram outside an ado-file: defined for that file.
    char saved_owner[33];
    // prog_define takes the owner and the class-file flag from the interpreter state, so both are
    // switched for this one call and put back before the return code is passed on, whether or not
    // the definition succeeded.
    std::memcpy(saved_owner, st.prog_owner, sizeof saved_owner);
    const bool saved_cf = st.classfile;
    std::snprintf(st.prog_owner, sizeof st.prog_owner, "%s", file.c_str());
    st.classfile = true;
    rc = prog_define(name.c_str(), rclass, bymode, sortpreserve, nullptr);
    std::memcpy(st.prog_owner, saved_owner, sizeof saved_owner);
    st.classfile = saved_cf;
    return rc;
}

}  // namespace

int cmd_program(int)
{
    const std::string w = tok_next(tok_delims_blank);
    const char* word = w.c_str();
    // The subcommands are tested before the name, so a program whose name is also an abbreviation
    // of one, such as "list", can be defined only with the word `define` in front.
    if (*word && prs_isabbrev(word, "dir", 2))
        return program_dir();
    if (*word && prs_isabbrev(word, "list", 1))
        return program_list();
    if (*word && prs_isabbrev(word, "drop", 4))
        return program_drop();
    if (*word && prs_isabbrev(word, "define", 2)) {
        const std::string name = tok_next(tok_delims_std);
        return program_define(name.c_str());
    }
    // Any other first word is the program's name.
    tok_unget();
    // The word is read again with the standard delimiters, as after `define`, so both forms hand
    // over a name split in the same way.
    const std::string name = tok_next(tok_delims_std);
    return program_define(name.c_str());
}
