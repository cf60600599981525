// Hooks through which the lower layers (expressions, the interpreter, the
// file command) reach the sersets of the graph commands, which sit above them.
// The graph command library fills the record at start-up (graph_install,
// called by main); while an entry is empty the caller behaves as if no serset
// existed.
#pragma once
#include <cstddef>

struct fcmd_handle;

struct ser_hooks_t {
    // serset(i, j) and strserset(i, j) of expressions.
    double (*exprnum)(double var, double obs) = nullptr;
    void (*exprstr)(double var, double obs, char* buf, std::size_t size) = nullptr;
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

// Fills ser_hooks and the summary and style-list entry points of the graph
// commands; called once by main before the interpreter starts.
void graph_install();
