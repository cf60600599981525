// The Data Editor's side of a clipboard paste, and the paste itself.
//
// The paste of delimited text (datafiles) writes cell by cell through the
// editor that calls it: the editor says which observation and variable its
// rows and columns show and stores each cell text as typing it would.  The
// Data Editor hands in its back end (dedit_pasteeditor, zanto/dataeditor/dedit_grid.h).
#pragma once

// Outcomes of a cell update.
enum : int {
    DEDIT_STORED = 0,     // the cell now holds the text
    DEDIT_REFUSED = 1,    // refused for another reason (the paste stops)
    DEDIT_STRINGNUM = 2,  // a string for a numeric cell: the cell is unchanged
};

class dedit_editor {
public:
    virtual ~dedit_editor() = default;
    // The observation shown in editor row `row` (rows from 1).
    virtual int dedit_rowobs(int row) = 0;
    // The variable shown in editor column `col` (columns from 1), or -1
    // when the column holds no variable yet.
    virtual int dedit_colvar(int col) = 0;
    // Stores the text typed into the cell of column col (showing variable
    // var, or -1) and observation obs, as the editor stores typed text; the
    // old text is what the cell shows now.  Sets *outcome; returns the
    // change flags for dedit_notechange.
    virtual int dedit_setcell(int col, int var, int obs, int* outcome, const char* oldtext, const char* newtext) = 0;
    // The editor takes note of changes (scroll ranges, redraw).
    virtual void dedit_notechange(int flags) = 0;
    // A message box of up to four lines (null lines are left out); kind 0
    // is the stop box.
    virtual void win_msgbox(int kind, const char* l1, const char* l2, const char* l3, const char* l4) = 0;
};

// Pastes the clipboard's delimited text into the editor: column c of the
// text (from 1) goes to editor column firstcol + c, row r (from 1) to editor
// row firstrow + r - 1.  0 or a return code; nothing happens when the
// clipboard holds no text.
int sheet_paste(int firstcol, int firstrow, dedit_editor& editor);
// True when the clipboard's text is a single cell for the editor to paste
// itself: empty, a quoted text, or no tab or line end in its first 82 bytes.
// False when the clipboard holds no text at all.
bool sheet_iscell();
