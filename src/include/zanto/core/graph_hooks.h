// Hooks through which the lower layers (the interpreter, the file command)
// reach the sersets of the graph commands, which sit above them.  The graph
// command library fills the record at start-up (zanto_install_graph, called
// by app_install), with expr_hooks.servalue/serstr for serset(i, j) and
// strserset(i, j); while an entry is empty the caller behaves as if no serset
// existed.
#pragma once
#include <cstddef>

struct fcmd_handle;

struct ser_hooks_t {
    // `: serset ...`, the extended macro function: reads its arguments at the
    // tokenizer and writes the result into out (size bytes); 0 or a code.
    int (*macrofn)(char* out, std::size_t size) = nullptr;
    // `file sersetwrite` and `file sersetread` with an open handle; 0 or a code.
    int (*blockwrite)(fcmd_handle& h) = nullptr;
    int (*blockread)(fcmd_handle& h) = nullptr;
    // `discard` and the exit: drops every serset and erases its file.
    void (*dropall)() = nullptr;
};

extern ser_hooks_t ser_hooks;
