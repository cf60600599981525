// The plug-in interface: the record of a loaded plug-in, the context of the
// call in progress, and the callback table handed to every plug-in.
#pragma once
#include <cstdint>
#include <vector>

#include "zanto/interp_cmd/zanto_plugin.h"

// The payload of a named object of type 31, named by the program name in the
// namespace of programs.  Its first two fields are those of a program's
// header, so that code aging loaded programs reads both alike.
struct plugin_rec {
    std::int32_t adostamp;  // command clock at the start of the load that defined it (0 none)
    std::int32_t lastuse;   // command clock at definition
    std::uint32_t handle;   // the loaded library's number (0 none)
    std::uint16_t major;    // interface version reported by pginit
    std::uint16_t minor;
    std::uint8_t rclass;  // always 1 (r-class)
    char path[499];       // the library as found
    char owner[33];       // owning ado-file, empty when it is the name itself
};

// What the slots read of the call in progress: the varlist, if and in of
// `plugin call` (none for the other kinds of call).
struct plugin_call_context {
    std::vector<int> varlist;  // variable numbers, in order
    bool has_if = false;
    int in_first = 1, in_last = 0;  // in_last 0: the number of observations
};
extern plugin_call_context plugin_context;

// The one callback table; plugin_table_fill writes every slot.
extern zanto_callbacks plugin_table;
void plugin_table_fill();

// The library of a loaded plug-in by its number (null when none).
void* plugin_library(std::uint32_t handle);

// The matrix and scalar slots (plugin_matrix.cpp).
int32_t plugin_scalar_get(const char* name, double* value);
int32_t plugin_scalar_define(const char* name, double value);
int32_t plugin_matrix_make(const char* name, int32_t kind, const double* data, int32_t stride, int32_t r0, int32_t r1,
                           int32_t c0, int32_t c1);
int32_t plugin_matrix_fetch(const char* name, double* data, int32_t stride);
void plugin_matrix_describe(const char* name, zanto_matinfo* info);
int32_t plugin_matrix_elem0(const char* name, int32_t row, int32_t col, double* value);
int32_t plugin_matrix_elem(const char* name, int32_t row, int32_t col, double* value);
int32_t plugin_matrix_store(const char* name, int32_t row, int32_t col, double value);
int32_t plugin_matrix_elem_raw(const char* name, int32_t row, int32_t col, double* value);
int32_t plugin_matrix_store_raw(const char* name, int32_t row, int32_t col, double value);
int32_t plugin_matrix_cols(const char* name);
int32_t plugin_matrix_rows(const char* name);

// The hooks the interpreter calls (prog_hooks, zanto/interp/interp.h): load the
// library of `program define NAME, plugin`, run a record by its program
// name, unload a record's library before the record is dropped.
int plugin_load(const char* name, const char* using_file);
int plugin_run(void* record);
void plugin_unload(void* record);
