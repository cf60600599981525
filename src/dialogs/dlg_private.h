// Shared inside the dialog library: diagnostics under `set debug`, the
// delimiter set of PROGRAM lines.
#pragma once
#include <string>
#include <string_view>

#include "zanto/dialogs/dialogs.h"

// Prints text and a newline in the error class while `set debug` is on.
void dlg_debug(std::string_view text);
// The same in the text class (traces of the lines and actions).
void dlg_trace(std::string_view text);
// Prints text and a newline in the error class whatever `set debug` says.
void dlg_errline(std::string_view text);

// PROGRAM statements read their operands with these delimiters.
inline constexpr char dlgprog_delims[] = " |&()[]{}";

// The list of the dialog that a control's member ("contents", "values",
// "onselchangelist") names; the null handle when it names none.
cls_h dlg_controllist(const ctl_info& info, const char* member);

// Blank trimming of both ends.
std::string dlg_trim(std::string_view text);

// The object a handle names, keys followed (member slots may hold keys).
inline cls_h dlg_deref(cls_h h)
{
    if (h)
        cls_derefkeys(&h, nullptr, nullptr, nullptr);
    return h;
}
inline int dlg_typeof(cls_h h) { return cls_typeof(dlg_deref(h)); }
