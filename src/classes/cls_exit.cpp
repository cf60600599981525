// `class exit` and its result: a member program hands a number, a text or an
// object back to whoever called it.  The result stays pending after the
// program ends, until the caller takes it or one of the discarding points
// (end of the object command, macro expansion, level end, ...) drops it.
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Keeps one pending result, tagged by ret_state: 0 for none, 1 for a number in ret_num, 2 for a
// text in ret_text, 3 for a held object in ret_obj. The command drops the earlier result, sends
// its argument through exit_ref or exit_value, and these store what they get through the setters,
// which drop the old result before they write the new one. The readers leave the result pending,
// so it goes only when it is replaced or cls_dropresult is called.
void cls_dropresult()
{
    if (cls_st.ret_state == 3) {
        const cls_h obj = cls_st.ret_obj;
        // The fields are cleared before the release, so code reached from it finds no pending
        // object and cannot release it twice.
        cls_st.ret_obj = 0;
        cls_st.ret_state = 0;
        cls_release(obj);
    }
    cls_st.ret_text.clear();
    cls_st.ret_state = 0;
}

void cls_setresultnum(double value)
{
    cls_dropresult();
    cls_st.ret_state = 1;
    cls_st.ret_num = value;
}

int cls_setresulttext(const char* first, const char* end)
{
    // A null range keeps the earlier result as it is, while a null passed to cls_setresultstr
    // becomes an empty text and replaces it.
    if (!first || !end)
        return 0;
    // A copy first: the range may be the pending text itself.
    std::string text(first, static_cast<std::size_t>(end - first));
    cls_dropresult();
    cls_st.ret_text = std::move(text);
    cls_st.ret_state = 2;
    return 0;
}

int cls_setresultstr(const char* text)
{
    if (!text)
        text = "";
    return cls_setresulttext(text, text + std::strlen(text));
}

void cls_setresultobj(cls_h h)
{
    cls_hold(h);  // before the old result goes: it may be the same object
    cls_dropresult();
    // Zero or a handle without a record leaves nothing pending, and the hold taken above is given
    // back.
    if (h && cls_rec(h)) {
        cls_st.ret_obj = h;
        cls_st.ret_state = 3;
    } else {
        cls_release(h);
    }
}

std::string cls_resulttext()
{
    char buf[40];
    switch (cls_st.ret_state) {
    case 1: return mac_fmtnum(cls_st.ret_num, buf);
    case 2: return cls_st.ret_text;
    case 3: {
        // A local copy, because cls_derefkeys takes the handle by address and ret_obj must keep
        // naming the object that is held.
        cls_h h = cls_st.ret_obj;
        int type = 0;
        const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
        if (d && type == CLS_STRING)
            return static_cast<const char*>(d);
        if (d && type == CLS_DOUBLE) {
            double v;
            std::memcpy(&v, d, sizeof v);
            cls_st.ret_num = MATH_MISSING;
            return mac_fmtnum(v, buf);
        }
        return {};
    }
    default: return {};
    }
}

// There is no conversion here: a pending text "5" gives missing, as does an object holding a
// number.
double cls_resultnum() { return cls_st.ret_state == 1 ? cls_st.ret_num : MATH_MISSING; }

cls_h cls_resultobj() { return cls_st.ret_state == 3 ? cls_st.ret_obj : 0; }

namespace {

int exit_ref(const char* text)
{
    while (*text == '.')
        ++text;
    cls_result res;
    int type = 0;
    if (int rc = cls_evalref(text, res, &type))
        return rc;
    if (res.kind == 3) {
        // The pending result takes its own hold first, so the object is already held when
        // cls_discard gets it.
        cls_setresultobj(res.obj);
        cls_discard(res.obj);
        return 0;
    }
    if (res.kind == 2) {
        if (cls_setresulttext(res.text.data(), res.text.data() + res.text.size()))
            return err_msg(4050);
        return 0;
    }
    // A reference that yields neither object, text nor number still leaves a result, the missing
    // number.
    cls_setresultnum(res.kind == 1 ? res.num : MATH_MISSING);
    return 0;
}

int exit_value(const char* text)
{
    const bool cquote = text[0] == '`' && text[1] == '"';
    if (text[0] == '"' || cquote) {
        const char* close = cls_matchclose(text);
        if (!close)
            return err_quotes();
        const char* after = close + 1;
        while (*after == ' ')
            ++after;
        // Only a lone quoted string is taken literally; "a" + "b" has more after the first closing
        // quote and goes on to cls_expvalue.
        if (!*after) {
            const char* b = text + (cquote ? 2 : 1);
            // For `"ab"' the text starts at offset 2 and close is at 5, so the end is 4 and just
            // ab is kept.
            const char* e = cquote ? close - 1 : close;
            if (cls_setresulttext(b, e))
                return RC_NOMEM;
            return 0;
        }
    }
    if (text[0] == '{') {
        cls_h arr = 0;
        const char* after = nullptr;
        if (int rc = cls_arrayinit(&arr, text + 1, &after))
            return rc;
        cls_setresultobj(arr);
        return 0;
    }
    cls_result res;
    bool numeric = false;
    if (int rc = cls_expvalue(text, res, &numeric))
        return rc;
    if (res.kind == 2) {
        if (cls_setresulttext(res.text.data(), res.text.data() + res.text.size()))
            return RC_NOMEM;
        return 0;
    }
    cls_setresultnum(res.num);
    return 0;
}

}  // namespace

int cmd_class_exit()
{
    interp_state_t& st = interp_state;
    if (!st.running_program || !st.scoped_lookup) {
        out_err("command -class exit- can only be used in a class program\n");
        return RC_SYNTAX;
    }
    cls_dropresult();
    const char* rest = tok_rest();
    std::string text = rest ? rest : "";
    std::size_t b = text.find_first_not_of(' ');
    text = b == std::string::npos ? std::string() : text.substr(b);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty()) {
        // A dot before a digit starts a number: .5 goes to exit_value, .obj.x to exit_ref.
        const bool ref = text[0] == '.' && !(text.size() > 1 && text[1] >= '0' && text[1] <= '9');
        if (int rc = ref ? exit_ref(text.c_str()) : exit_value(text.c_str()))
            return rc;
    }
    // Reached only on success; a failing argument returns its code without asking the program to
    // stop.
    st.stop_request = true;
    return 0;
}
