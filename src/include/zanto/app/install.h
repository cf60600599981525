// Start-up wiring.  A library that serves a layer below it (a hook record
// declared in the lower layer's header: expr_hooks, mac_hooks, prog_hooks)
// fills those entries in its install routine.  The program calls every
// install routine once at start-up, lowest library first (src/app/hooks.cpp);
// a unit test calls the routines of the libraries it links.
#pragma once

void zanto_install_render();      // settings_hooks: c(jitterseed)
void zanto_install_lang();        // expr_hooks: saved results, replay()
void zanto_install_interp();      // expr_hooks: _rc, by-groups; mac_hooks: `:fn', ferest()
void zanto_install_interp_cmd();   // prog_hooks: plug-ins
void zanto_install_core_cmd();     // expr_hooks: c(); the {ccl} directive's values
void zanto_install_datafiles();   // prog_hooks: file handles and snapshots at level ends, exit
void zanto_install_frontend();    // prog_hooks: console line reader, history
void zanto_install_viewer_window();   // the Viewer's requests: links, Help menu, the window's class
void zanto_install_matrix();      // expr_hooks: scalars, matrices, matrix opcodes
void zanto_install_stats();       // sum_hooks: the summary loops for the serset code
void zanto_install_graph();       // expr_hooks: serset(); ser_hooks: `: serset', file blocks, discard, exit
void zanto_install_render_cmd();  // the front end's preference sets of the graph preferences
void zanto_install_graph7();      // prog_hooks: the gph page a failing level leaves open
void zanto_install_translate();  // the front end's preference sets of the extension map and the translators
void zanto_install_graphwin();    // the graph object's device; the Graph window's menu, toolbar and layout hooks
void zanto_install_dialogs();     // settings_hooks: open dialogs; menu_hooks: dialogs by name; prog_hooks: discard
void zanto_install_doeditor();    // the Do-file Editor: doedit, the menus' and the exit's hooks
void zanto_install_dataeditor();  // the Data Editor's menu state, font and placement hooks
void zanto_install_models_anova();   // reg_anova_hooks, est_termhook, est_designhook, est_anovatest_hook, est_collabelhook
// Installed by routines of their own (called in src/app/hooks.cpp as well):
// est_register (zanto/estimation/estimation.h: est_hooks, expr_hooks.coef), cls_install
// (zanto/classes/classes.h: cls_hooks), http_register (zanto/net/http.h: the file layer's
// fetch, the network preferences).
