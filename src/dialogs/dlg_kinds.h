// The record of a dialog control kind: what its statement reads, the members
// its instance gets, its lines in the debug listing, its start value, and its
// window routines.  The kinds are the rows of dlg_kinds.def; a kind's record
// is defined in its own file with the helpers below.
#pragma once
#include <cstdint>
#include <string>

#include "dlg_file.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/pal/pal.h"

// ---- Reading a control statement's options ---------------------------------------------------
// A text option of at most max characters ("" when absent).
std::string dlgk_text(const char* name, int min, std::size_t max, int words = 1 << 20);
// An on/off switch: true when given.
bool dlgk_switch(const char* name, int min);
// "A, else B": B is read only when A is absent or empty.
std::string dlgk_either(const char* a, int amin, const char* b, int bmin, std::size_t max);

// ---- Writing an instance's members -----------------------------------------------------------
// Stops at the first failing member; rc holds its code.
struct dlgk_writer {
    cls_h obj;
    int rc = 0;
    dlgk_writer& str(const char* name, const std::string& text);
    dlgk_writer& dbl(const char* name, double v);
    dlgk_writer& flag(const char* name, bool v) { return dbl(name, v ? 1 : 0); }
    dlgk_writer& pos(const dlgf_control& c);
    // label and error, every class after pos
    dlgk_writer& texts(const dlgf_control& c) { return str("label", c.label).str("error", c.error); }
    dlgk_writer& memory(const dlgf_control& c) { return str("default", c.deflt).flag("nomemory", c.nomemory); }
};

// ---- The debug listing -----------------------------------------------------------------------
// "    name:" padded with blanks to 17 characters, then the value.
void dlgk_field(const char* name, const std::string& value);
void dlgk_field(const char* name, int value);

// ---- The record --------------------------------------------------------------------------------
// The value a new instance starts from (`postnew`): none, a number from the
// default (check box, radio button, spinner), a text, or a colour text.
enum class dlgk_start { none, number, text, colour };

struct dlg_kind {
    // The head line of the debug listing, "%s" the control's name.
    const char* listing;
    // The statement takes default(), memory and option().
    bool takes_value;
    dlgk_start start;
    // Reads the kind's own options (label, error and the value options read).
    void (*options)(dlgf_control& c);
    // Writes the kind's members after pos; dialog receives the list arrays.
    void (*members)(dlgk_writer& w, dlgf_control& c, cls_h dialog);
    // The kind's lines of the debug listing after position, label and error.
    void (*list)(const dlgf_control& c);
    // Makes the control's windows on a page: false when they cannot be made.
    bool (*create)(pal_hwnd page, cls_h control, int id);
    // A change of the field's text by the user (EN_CHANGE); null: none.
    void (*changed)(const ctl_info& info);
    // Any other notification of its windows; null: none.
    void (*notify)(const ctl_info& info, unsigned code);
    // Registers the native methods of its class at start-up; null: another
    // kind's routine does.
    void (*install)();
};

#define DLG_CONTROL(code, klass, record) extern const dlg_kind record;
#include "dlg_kinds.def"

// The record of a control code; null for a code that is no control.
const dlg_kind* dlg_kindof(int code);
// The class name of a control code; null for a code that is no control.
const char* dlg_kindclass(int code);
// Registers the native methods of every kind.
void dlg_kinds_install();
