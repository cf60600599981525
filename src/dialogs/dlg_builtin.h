// The built-in dialogs: modal dialogs of the program's own resources, owned
// by the main window, opened by the built-in dialog commands (dlg_builtin.cpp).
#pragma once

// The value-label editor (value_label_editor.cpp): 0, or 1001 when the
// values of a label could not be shown.
int vle_run();

// The ODBC load dialog (odbc_load_dialog.cpp): 0 once it has closed.
int odbcdlg_run();
