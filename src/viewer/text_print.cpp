// Printing the text windows and text or qtx files on the printer.
#include "zanto/textprint.h"

// The printing entry points return fixed results and leave their arguments untouched: the print
// calls give 1, the preferences dialog 2 and the procedures 0. view_printing reports job_running,
// which starts false, and view_prnhooks holds callbacks that the front end sets.
view_prnhooks_t view_prnhooks;

namespace {
bool job_running = false;
}

bool view_printing() { return job_running; }

int view_print(view_window*) { return 1; }
int view_prnwindow(view_prnset*, view_window*, bool) { return 1; }
int view_prnfile(int, view_prnset*, view_window*, bool, bool) { return 1; }
int view_prnprefsdlg(view_prnset*) { return 2; }
pal_lresult view_prnprefsproc(pal_hwnd, unsigned, pal_wparam, pal_lparam) { return 0; }
pal_lresult view_prnsettingsproc(pal_hwnd, unsigned, pal_wparam, pal_lparam) { return 0; }
pal_lresult view_prndlgproc(pal_hwnd, unsigned, pal_wparam, pal_lparam) { return 0; }
int view_prncallback(void*, const qtx_line*, int) { return 0; }
void view_prnline(const qtx_line*, view_prnset*, int, int, bool) {}
