// Helpers shared by the text-data and file-utility commands of this folder.
#pragma once
#include <string>
#include <string_view>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace txt_detail {

// Prints text in the given class, restoring the class afterwards.
inline int say(unsigned char cls, std::string_view text)
{
    out_classguard keep;
    return out_textin(cls, text);
}

// A note in the text class ending with a newline.
inline int note(std::string_view text)
{
    out_classguard keep;
    out_textin(OUT_TEXT, text);
    return out_nl();
}

// While alive, every variable counts as committed, so that an expression
// compiled meanwhile (an `if` condition) may name variables the command has
// just created; the committed count is put back afterwards.
class txt_newvars_visible {
public:
    txt_newvars_visible() : saved_(ds_obsarea.nvar_committed) { ds_obsarea.nvar_committed = 2147483647; }
    ~txt_newvars_visible() { ds_obsarea.nvar_committed = saved_; }
    txt_newvars_visible(const txt_newvars_visible&) = delete;
    txt_newvars_visible& operator=(const txt_newvars_visible&) = delete;

private:
    int saved_;
};

// The rest of the command line with the word "using" put in front of it
// unless it begins with that word already.
std::string using_in_front(const char* rest);

// "(N observations read)" in the text class.
void print_obsread(int n);

}  // namespace txt_detail

// The escapes of filefilter's sequences: the value of a hexadecimal digit
// ("1"-"9", "A"-"F"; anything else 0) and the resolution of one text in
// place (0, or 198 after the message).
int ffilt_hexval(char c);
int ffilt_unescape(std::string& text);
