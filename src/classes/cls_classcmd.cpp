// Class definitions and the `class` and `_cls` commands: the class-definition
// statement of class files (its body of declarations, `inherit()`), reading
// braced blocks, declarations of members and of global objects, the class
// subcommands (exit, free, inspect, modify, nameof, new, set, toplevel, try,
// undo, _dmm, pgmdir, zanto), and the logging of object commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/platform/break.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// The next non-blank character after the tokenizer's position.
char peek_nonblank()
{
    const char* p = tok_peek_nonblank();
    return p ? *p : '\0';
}

bool is_op(const std::string& t) { return t == "=" || t == ":"; }

// Drops a leading "Global." qualifier.
std::string drop_global(const std::string& w)
{
    const char* p = w.c_str();
    cls_skipglobal(&p);
    return p;
}

}  // namespace

// ---- Declarations -----------------------------------------------------------------------------

// One declaration from the tokenizer's position: -1 when the text holds none,
// 0 with the member name and its value object, or a return code.
int cls_parsedecl(std::string& name, cls_h* value)
{
    *value = 0;
    name.clear();
    // Leading dots are dropped by restarting the tokenizer just after them.
    const char* start = tok_peek_nonblank();
    if (start) {
        while (*start == '.')
            ++start;
        tok_begin(start);
    }
    std::string w = tok_next(tok_delims_std);
    if (w.empty() || w[0] == '*')
        return -1;
    int type = 0;
    cls_h expclass = 0;
    // The first word decides the form. A type word must be followed by a name. Otherwise "x = 5"
    // declares x without a stated type, while "Foo bar" takes Foo as a class and bar as the
    // member; "Foo" alone names the member after its class.
    if (cls_parsetype(&type, w.c_str(), false) == 0) {
        w = tok_next(tok_delims_std);
        if (w.empty() || is_op(w)) {
            out_err("attribute declaration requires a name\n");
            return RC_SYNTAX;
        }
    } else {
        const char c = peek_nonblank();
        if (c != '=' && c != ':')
            type = CLS_INSTANCE;
    }
    w = drop_global(w);
    // `.name.ref = ...` declares name as a reference to the right-hand side.
    if (type == 0 && w.size() > 4 && w.compare(w.size() - 4, 4, ".ref") == 0)
        w.resize(w.size() - 4);
    if (int rc = lex_chkclsname(true, w.c_str(), true))
        return rc;
    if (type == CLS_INSTANCE) {
        cls_findclass(&expclass, w.c_str());
        // Only an existing class can type a member, so an unknown first word that is not followed
        // by = or : ends here with 4018.
        if (!expclass)
            return err_msgctx(w.c_str(), 4018, true);
        std::string member = tok_next(tok_delims_std);
        if (member.empty() || is_op(member)) {
            if (!member.empty())
                tok_unget();
            member = w;
        } else {
            member = drop_global(member);
            if (int rc = lex_chkclsname(true, member.c_str(), true))
                return rc;
        }
        w = member;
    }
    name = w;
    // After the name only = or : may follow. Any other word is pushed back so that tok_rest
    // includes it and the declaration fails; with nothing after the name, the value is built from
    // an empty text.
    const std::string op = tok_next(tok_delims_std);
    std::string rest;
    if (is_op(op)) {
        const char* r = tok_rest();
        rest = r ? r : "";
    } else if (!op.empty()) {
        tok_unget();
        const char* r = tok_rest();
        if (!cls_trim(r ? r : "").empty())
            return err_msg(RC_SYNTAX);
    }
    return cls_rvalue_text(rest.c_str(), value, type, expclass, true);
}

int cls_declare_global()
{
    std::string name;
    cls_h value = 0;
    // A negative code means a blank or comment line, which counts as success. Unlike a member, a
    // global may be declared without an object.
    const int rc = cls_parsedecl(name, &value);
    if (rc < 0)
        return 0;
    if (rc)
        return rc;
    int type = 0;
    cls_h old = 0;
    if (const void* d = cls_find(name.c_str(), &type, nullptr, &old)) {
        // A name whose key names nothing takes the new value.
        cls_h target = 0;
        if (type == CLS_KEY)
            std::memcpy(&target, d, sizeof target);
        // Only a key whose target no longer exists may be declared again, and that key is then
        // reused. For any other existing name the freshly built value is discarded, as nothing
        // else will take it over.
        if (type != CLS_KEY || cls_rec(target)) {
            cls_discard(value);
            return err_msgctx(name.c_str(), 4031, false);
        }
        return cls_keyset(old, value);
    }
    if (int krc = cls_globalkey(name.c_str(), value)) {
        cls_discard(value);
        return err_msg(krc);
    }
    return 0;
}

int cls_declare_dynamic(cls_h inst, std::string* keytext)
{
    std::string name;
    cls_h value = 0;
    const int rc = cls_parsedecl(name, &value);
    if (rc < 0)
        return 0;
    if (rc)
        return rc;
    if (!value) {
        // A member must name an object.
        return err_msg(4026);
    }
    if (int r = cls_adddynamic(inst, value, name.c_str(), true))
        return r;
    // inst may be a key, so it is followed to the instance before its dynamic members are searched
    // for the new name. The search is needed to report the member's key, which cls_adddynamic does
    // not hand back.
    cls_h h = inst;
    int type = 0;
    cls_derefkeys(&h, &type, nullptr, nullptr);
    int idx = -1;
    const cls_h key = *cls_arrsearchof(name.c_str(), cls_dynmembers(h), -1, &idx);
    if (key) {
        if (int r = cls_register(key))
            return err_msg(r);
        char buf[32];
        cls_keytext(buf, sizeof buf, key);
        if (keytext)
            *keytext = buf;
    }
    return 0;
}

// ---- Logging --------------------------------------------------------------------------------

void cls_log(const char* text)
{
    // Level 2 logs everything; level 1 logs only while no program is running.
    if (!(cls_st.log_level == 2 || (cls_st.log_level == 1 && !interp_state.running_program)))
        return;
    const char* p = text;
    while (*p == ' ')
        ++p;
    while (*p == '.')
        ++p;
    // Splits the command at the end of its first name: ".a.x = 5" is looked up as a.__LOG and
    // stored there as ".x = 5". A bare name with nothing after it, or one that is too long, is not
    // logged.
    const char* cut = p;
    while (*cut && !std::strchr(".[= \n", *cut))
        ++cut;
    if (!*cut || cut - p > CLS_NAMELEN || cut == p)
        return;
    const std::string name(p, static_cast<std::size_t>(cut - p));
    const cls_h log = cls_objbyname((name + ".__LOG").c_str());
    if (cls_typeof(log) != CLS_ARRAY)
        return;
    // A failure to log is reported but not returned, so the command itself goes on.
    if (int rc = cls_arrpushstr(log, cut)) {
        out_err("Log error\n");
        err_msg(rc);
    }
}

// ---- Blocks -----------------------------------------------------------------------------------

namespace {

int bodyline(const std::string& text, cls_h ctype, bool& classwide)
{
    // While skipping, the line is swallowed without any effect. cmd_class uses this to read past
    // the body of a class that exists already.
    if (interp_state.flow_skipping)
        return 0;
    std::size_t b = text.find_first_not_of(" \t.");
    if (b == std::string::npos)
        return 0;
    const std::string line = text.substr(b);
    tok_stateguard tokens;
    tok_begin(line.c_str());
    const std::string t = tok_next(tok_delims_std);
    if (t.empty() || t[0] == '*')
        return 0;
    if (peek_nonblank() == ':') {
        // The section words set a flag owned by cls_readblock, so they apply to all following
        // lines of the block until the other word appears.
        if (prs_isabbrev(t.c_str(), "classwide", 5)) {
            classwide = true;
            return 0;
        }
        if (prs_isabbrev(t.c_str(), "instancespecific", 8)) {
            classwide = false;
            return 0;
        }
    }
    if (t == "_cls") {
        const char* r = tok_rest();
        const std::string rest = r ? r : "";
        tok_begin(rest.c_str());
        return cls_subcmd();
    }
    // The first word was read only to test it, so the tokenizer starts over at the beginning of
    // the line.
    tok_begin(line.c_str());
    std::string name;
    cls_h value = 0;
    // The depth is raised just for the parse and lowered before the code is looked at, so an early
    // return cannot leave it raised.
    ++cls_st.member_depth;
    int rc = cls_parsedecl(name, &value);
    --cls_st.member_depth;
    if (rc < 0)
        return 0;
    if (rc)
        return rc;
    if (!value)
        return err_msg(4026);
    cls_h key = 0;
    return cls_declmember(&key, ctype, value, name.c_str(), classwide);
}

}  // namespace

// Reads a braced block whose first line is `first` (the rest of the line
// after "{"), processing each line as a class-body line (body) or as a class
// subcommand.  The text after the closing brace goes to *after.
int cls_readblock(bool body, cls_h ctype, const char* first, std::string* after)
{
    interp_state_t& st = interp_state;
    std::string cur = first ? first : "";
    int failed = 0;
    bool classwide = false;
    if (after)
        after->clear();
    for (;;) {
        std::size_t close = std::string::npos;
        // A closing brace ends the block only on a line without an opening one. Braces are not
        // counted across lines, so "x = {a}" is an ordinary line, and a line such as "{a} }" does
        // not end the block either.
        if (cur.find('{') == std::string::npos)
            close = cur.find('}');
        const std::string part = close == std::string::npos ? cur : cur.substr(0, close);
        // After the first failure the lines are still read up to the closing brace, but no longer
        // processed; otherwise the rest of the block would be left for the caller to run as
        // commands.
        if (!failed) {
            int rc = 0;
            if (body) {
                rc = bodyline(part, ctype, classwide);
            } else {
                tok_stateguard tokens;
                tok_begin(part.c_str());
                rc = cls_subcmd();
            }
            if (rc)
                failed = rc;
        }
        if (close != std::string::npos) {
            const std::string rest = cur.substr(close + 1);
            if (after)
                *after = rest;
            // Text after a class body belongs to cmd_class, which looks for inherit() there. After
            // a block of subcommands any word is an error.
            if (!body && !failed) {
                const std::string w = cls_firstword(rest);
                if (!w.empty())
                    failed = err_notallowed(w.c_str());
            }
            cls_dropresult();
            return failed;
        }
        if (st.stop_request) {
            cls_dropresult();
            return failed;
        }
        // When the input ends before the closing brace, a running program gets the first failure
        // so far, or 0, while other input gets code 612.
        if (prog_nextline(true) != 0) {
            cls_dropresult();
            if (break_rc)
                return st.line_rc = RC_BREAK;
            if (st.running_program)
                return failed;
            out_nl();
            return err_msg(612);
        }
        if (break_rc) {
            cls_dropresult();
            return st.line_rc = RC_BREAK;
        }
        if (!st.flow_skipping) {
            // Expansion works in place on the line buffer and comes before the search for braces,
            // so braces produced by a macro count. Skipped lines stay unexpanded, and an expansion
            // error is kept only if nothing failed earlier.
            if (int rc = mac_expand_line(st.line, st.line_cap)) {
                if (!failed)
                    failed = rc;
            }
        }
        prs_spec_reset();
        cur = st.line;
    }
}

// ---- The class command ------------------------------------------------------------------------

int cmd_class(int)
{
    interp_state_t& st = interp_state;
    // The position is saved because a definition can be told from a subcommand only after reading
    // ahead: "foo {" starts a definition, while for "new x = 1" the tokenizer goes back and
    // cls_subcmd reads the words again.
    tok_pos start;
    tok_getpos(start);
    tok_skip_white();
    tok_skip_run('.');
    std::string name = tok_next(tok_delims_std);
    const bool named = name != "{";
    if (named && (name.empty() || lex_chkclsname(false, name.c_str(), false) != 0 ||
                  std::strcmp(tok_next(tok_delims_std), "{") != 0)) {
        tok_setpos(start);
        return cls_subcmd();
    }
    const char* r = tok_rest();
    const std::string first = r ? r : "";
    if (st.flow_skipping) {
        // Inside a block that is being skipped: the body is read, nothing done.
        cls_readblock(true, 0, first.c_str(), nullptr);
        return 0;
    }
    if (named) {
        if (int rc = lex_chkreserved(name.c_str()))
            return rc;
    } else {
        // The class of a class file may be named by the file alone.
        if (!st.classfile || st.loading || !st.prog_owner[0]) {
            out_err("class command must be followed by a name or command must appear in an class-file.\n");
            return RC_SYNTAX;
        }
        name = st.prog_owner;
    }
    int type = CLS_CLASSTYPE;
    cls_h ctype = 0;
    const bool existed = cls_find(name.c_str(), &type, nullptr, &ctype) != nullptr;
    const bool was_skipping = st.flow_skipping;
    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    bool created = false;
    if (existed) {
        if (st.loading)
            return err_name(3, name.c_str());
        // A class that exists already keeps its members: its body is read with skipping on. The
        // inherit() list and the class programs are still handled below, with existed passed on to
        // cls_inheritlist.
        st.flow_skipping = true;
    } else {
        // A class may be created while a member is being declared. The depth is 0 during creation
        // and put back before the code is tested.
        const int depth = cls_st.member_depth;
        cls_st.member_depth = 0;
        const int rc = cls_newclasstype(&ctype, name.c_str());
        cls_st.member_depth = depth;
        if (rc)
            return rc;
        created = true;
        cls_setcurrent(ctype);
    }
    std::string after;
    int rc = cls_readblock(true, ctype, first.c_str(), &after);
    if (created) {
        // The body may have freed the object or class that was current before, so each handle is
        // restored only if its record still exists.
        cls_st.cur_obj = cls_rec(saved_obj) ? saved_obj : 0;
        cls_st.cur_class = cls_rec(saved_class) ? saved_class : 0;
    }
    st.flow_skipping = was_skipping;
    if (rc == 0) {
        tok_stateguard tokens;
        // The text after the closing brace is parsed as the options of the command. Each step runs
        // only if the one before succeeded, and the class programs are defined last.
        tok_begin(after.c_str());
        rc = prs_standard_plain(prs_notallowed, prs_optional);
        char names[664] = {};
        if (rc == 0)
            prs_opt_words("inherit", 7, names, sizeof names - 4, 20);
        if (rc == 0)
            rc = prs_opt_check();
        if (rc == 0 && names[0])
            rc = cls_inheritlist(names, ctype, existed);
        if (rc == 0)
            rc = cls_defclassprog(name.c_str());
    }
    // Only a class type created by this call is taken back. Its count is set to 0 before the
    // unlink, so references counted during the set-up do not keep it.
    if (rc && created) {
        cls_setrefcount(ctype, 0);
        cls_unlink(ctype);
    }
    return rc;
}

int cmd__cls(int)
{
    const std::string t = tok_next(tok_delims_std);
    int rc;
    if (t == "{") {
        const char* r = tok_rest();
        const std::string first = r ? r : "";
        rc = cls_readblock(false, 0, first.c_str(), nullptr);
    } else {
        // The word is pushed back because cls_subcmd reads the subcommand itself.
        tok_unget();
        rc = cls_subcmd();
    }
    cls_dropresult();
    return rc;
}

// ---- Subcommands ------------------------------------------------------------------------------------

namespace {

int subcmd_free()
{
    const std::string w = tok_next(tok_delims_blank);
    if (w.empty())
        return 0;
    // "context" has this meaning only as the first word and resets the whole class system. Later
    // words are taken as references.
    if (w == "context") {
        cls_reset();
        return 0;
    }
    // Stops at the first reference that fails; those before it stay dropped.
    for (std::string ref = w; !ref.empty(); ref = tok_next(tok_delims_blank)) {
        if (int rc = cls_dropbyname(ref.c_str(), true))
            return rc;
    }
    return 0;
}

int subcmd_inspect()
{
    res_r_clear();
    const std::string w = tok_next(tok_delims_blank);
    if (w.empty())
        return 0;
    if (w == "class") {
        const std::string name = tok_next(tok_delims_blank);
        return name.empty() ? 0 : cls_inspect(name.c_str());
    }
    if (w == "classtype")
        return cls_noop();
    return cls_describe(w.c_str());
}

int nameoflocal(const std::string& word)
{
    res_r_clear();
    if (word.empty())
        return err_msg(4012);
    std::string name;
    if (int rc = cls_membername(word.c_str(), name))
        return rc;
    return res_r_macro("name", name.c_str()) ? err_msg(RC_NOMEM) : 0;
}

int subcmd_nameof()
{
    const std::string w = tok_next(tok_delims_blank);
    // Words starting with one of these prefixes refer to the current object. Otherwise the first
    // word names an object and the second is the member looked up in it.
    if (w.rfind("classmv", 0) == 0 || w.rfind("instancemv", 0) == 0 || w.rfind("dynamicmv", 0) == 0)
        return nameoflocal(w);
    const cls_h obj = cls_curmember(w.c_str());
    const int type = cls_typeof(obj);
    if (!obj)
        return err_msgctx(w.c_str(), 4010, true);
    if (type != CLS_INSTANCE && type != CLS_CLASSTYPE)
        return err_msgctx(w.c_str(), 4014, true);
    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    // The object is made current just for the lookup; the previous object and class are put back
    // before the code is returned, whether or not the lookup worked.
    cls_setcurrent(obj);
    const int rc = nameoflocal(tok_next(tok_delims_blank));
    cls_st.cur_obj = saved_obj;
    cls_st.cur_class = saved_class;
    return rc;
}

int subcmd_set()
{
    const std::string w = tok_next(tok_delims_blank);
    if (w.empty())
        return 0;
    if (!prs_isabbrev(w.c_str(), "logging", 3)) {
        out_err(w + " is not a class subcommand of \"set\"\n");
        return RC_SYNTAX;
    }
    const std::string v = tok_next(tok_delims_blank);
    if (v.empty())
        return 0;
    // The levels are those tested in cls_log. The shortest forms accepted are "on", "off" and
    // "all", so a lone "o" or "of" is refused.
    if (prs_isabbrev(v.c_str(), "on", 2))
        cls_st.log_level = 1;
    else if (prs_isabbrev(v.c_str(), "off", 3))
        cls_st.log_level = 0;
    else if (prs_isabbrev(v.c_str(), "allon", 3))
        cls_st.log_level = 2;
    else {
        out_err(v + " is not a class subcommand of \"set\"\n");
        return RC_SYNTAX;
    }
    return 0;
}

int subcmd_zanto()
{
    // The command word must be taken from the line first, as prog_dispatch then runs the rest as
    // an ordinary command.
    prog_take_cmdword();
    return prog_dispatch();
}

int subcmd_try()
{
    cls_h x = 0, m = 0;
    if (int rc = cls_newglobal(&x, "x", "t", false))
        return rc;
    if (int rc = cls_newmember(x, "myt2", "t2", &m))
        return rc;
    return cls_clearmember(x, "myt2");
}

int subcmd_undo()
{
    const cls_h list = cls_st.undo_list;
    const int last = cls_arrmaxindex(list);
    if (last < 0)
        return 0;
    const std::string text = cls_elemtext(list, last);
    const std::string w = cls_firstword(text);
    if (w == "<undolines>") {
        // The marker is 11 characters long. Its number counts the entries to remove with the
        // marker itself included: "<undolines> 3" removes the marker and the two entries before
        // it. A missing or non-positive number leaves the list unchanged.
        const std::string rest = cls_trim(text.substr(text.find("<undolines>") + 11));
        int n = 0;
        if (lex_atoi(cls_firstword(rest).c_str(), &n) != 0 || n < 1)
            return 0;
        for (int i = 0; i < n && cls_arrmaxindex(list) >= 0; ++i)
            cls_arrpop(list);
        return 0;
    }
    cls_arrpop(list);
    return 0;
}

int subcmd_dmm()
{
    res_r_clear();
    const std::string ref = tok_next(tok_delims_blank);
    int type = 0;
    cls_h h = 0;
    const char* d = static_cast<const char*>(cls_resolvecurrent(ref.c_str(), &type, &h));
    if (!d)
        return err_msgctx(ref.c_str(), 4012, true);
    std::uint32_t size = 0;
    char name[CLS_NAMELEN + 1];
    cls_deref(h, &type, &size, name);
    char buf[40];
    if (type == CLS_DOUBLE) {
        double v;
        std::memcpy(&v, d, sizeof v);
        res_r_macro("data", mac_fmtnum(v, buf));
    } else {
        std::size_t n = size;
        // The data is cut to fit a macro and at its first zero byte, while length still reports
        // the full record size, so the two can differ.
        if (n >= mac_conslen())
            n = mac_conslen() - 1;
        const std::string bytes(d, strnlen(d, n));
        res_r_macro("data", bytes.c_str());
    }
    res_r_macro("length", std::to_string(size).c_str());
    res_r_macro("type", std::to_string(type).c_str());
    res_r_macro("name", name);
    std::snprintf(buf, sizeof buf, "%x", h);
    res_r_macro("key", buf);
    return 0;
}

int subcmd_pgmdir()
{
    std::string name = tok_next(tok_delims_blank);
    while (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    // Exactly one class name is accepted; leading dots are ignored.
    if (name.empty() || !cls_trim(tok_rest() ? tok_rest() : "").empty())
        return err_msg(RC_SYNTAX);
    res_r_clear();
    std::string list;
    const std::size_t limit = mac_conslen();
    char pname[40];
    for (void* q = nobj_next(nullptr, pname, NOBJ_PROGRAM, nullptr); q;
         q = nobj_next(q, pname, NOBJ_PROGRAM, nullptr)) {
        const prog_hdr* h = prog_header(q);
        // Only programs from class files whose owner is exactly this name are listed, each with a
        // leading dot.
        if (!h->classfile || name != h->owner)
            continue;
        const std::string item = std::string(list.empty() ? "" : " ") + "." + nobj_name(q);
        // The list stops before the name that would reach the macro limit, so it never ends in
        // half a name.
        if (list.size() + item.size() >= limit)
            break;
        list += item;
    }
    return res_r_macro("names", list.c_str()) ? err_msg(RC_NOMEM) : 0;
}

int subcmd_modify()
{
    const char* r = tok_rest();
    const std::string rest = cls_trim(r ? r : "");
    // The command is logged before it is carried out, so an assignment that fails is in the log
    // too.
    cls_log(rest.c_str());
    std::string text = rest;
    while (!text.empty() && text[0] == '.')
        text.erase(0, 1);
    const int rc = cls_assign(text.c_str());
    // A negative code from cls_assign carries no message yet; it is turned into 4012 with the
    // first word as context, while other codes are passed on.
    return rc < 0 ? err_msgctx(cls_firstword(text).c_str(), 4012, true) : rc;
}

int subcmd_nameoflocal() { return nameoflocal(tok_next(tok_delims_blank)); }

int subcmd_new()
{
    const char* r = tok_rest();
    // Logged before the declaration runs. Reading the rest of the line leaves the tokenizer in
    // place, so cls_declare_global parses the same text.
    cls_log(r ? r : "");
    return cls_declare_global();
}

}  // namespace

int cls_subcmd()
{
    interp_state_t& st = interp_state;
    if (st.flow_skipping)
        return 0;
    const char* peek = tok_peek_nonblank();
    if (!peek || !*peek)
        return 0;
    if (*peek == '.') {
        // The text is copied because peek points into the tokenizer's input, which the next line
        // replaces with an empty one. That way nothing of the object line is left to be parsed
        // again.
        const std::string text = peek;
        tok_begin("");
        const int rc = cls_objline_text(text.c_str());
        cls_dropresult();
        return rc;
    }
    const std::string w = tok_next(tok_delims_std);
    if (w.empty() || w[0] == '*')
        return 0;
    struct subcommand {
        const char* name;
        int min;
        int (*run)();
    };
    // Each minimum equals the full length of its word, so abbreviations are not accepted and
    // "nameof" cannot capture "nameoflocal". The handlers take no arguments and read theirs from
    // the tokenizer, which stands just after the subcommand.
    static const subcommand table[] = {
        {"exit", 4, cmd_class_exit},    {"free", 4, subcmd_free},     {"inspect", 7, subcmd_inspect},
        {"modify", 6, subcmd_modify},   {"nameof", 6, subcmd_nameof}, {"nameoflocal", 11, subcmd_nameoflocal},
        {"new", 3, subcmd_new},         {"set", 3, subcmd_set},       {"zanto", 5, subcmd_zanto},
        {"toplevel", 8, cls_listnames}, {"try", 3, subcmd_try},       {"undo", 4, subcmd_undo},
        {"_dmm", 4, subcmd_dmm},        {"pgmdir", 6, subcmd_pgmdir},
    };
    for (const subcommand& c : table)
        if (prs_isabbrev(w.c_str(), c.name, c.min))
            return c.run();
    out_err("not a class definition or subcommand\n");
    return RC_SYNTAX;
}
