/* A test plug-in written in C against zanto_plugin.h: it shows what the
 * callback table gives for its arguments, cells, varlist, ranges and
 * matrices, and writes back into the dataset and macros. */
#include <stdio.h>
#include <string.h>

#include "zanto/interp_cmd/zanto_plugin.h"

/* Exercises a host's callback table and prints what comes back, so the output can be compared with
   known text. pginit must run first: it keeps the table in zt, and the helpers reach the host
   through that one pointer. zanto_call then picks a helper by its first argument, while
   zanto_entry, other and fails are entries that take no arguments. Results leave as displayed
   lines, return codes, or changes to variables, macros, matrices and scalars. */
static zanto_callbacks* zt;

/* The version lines that `which tplug.plugin` shows. */
__attribute__((used)) static const char version_text[] = "pluginversionnumber*! version 1.3  tplug test plug-in";

int32_t pginit(zanto_callbacks* table)
{
    /* Keeps the pointer and not a copy, so the table must stay valid for as long as the plug-in's
       entries can be called. */
    zt = table;
    return ZANTO_PLUGIN_VERSION;
}

static void say(const char* text) { zt->display_plain(text); }

static void show_double(const char* label, double v)
{
    /* A full buf of 511 characters still leaves room in line for a label of 87 characters, the
       newline and the terminating null. */
    char buf[512], line[600];
    zt->format(buf, "%9.0g", v);
    snprintf(line, sizeof line, "%s%s\n", label, buf);
    say(line);
}

int32_t zanto_entry(void)
{
    say("tplug called by its name\n");
    return 0;
}

int32_t other(void)
{
    zt->display("{res:other} entry\n");
    return 0;
}

int32_t fails(void) { return 459; }

/* The arguments, each in brackets (only their count when there are more than 10). */
static int32_t show_args(int32_t argc, char* argv[])
{
    char line[600];
    snprintf(line, sizeof line, "%d arguments\n", (int)argc);
    say(line);
    /* The limit is part of the loop condition: 11 arguments give the count line and nothing more,
       while 10 give the count and ten bracketed lines. */
    for (int32_t i = 0; i < argc && argc <= 10; ++i) {
        snprintf(line, sizeof line, "[%s]\n", argv[i]);
        say(line);
    }
    return 0;
}

static int32_t show_cells(void)
{
    char line[200];
    show_double("slot 20 (1,0): ", zt->cell_checked(1, 0));
    show_double("slot 20 (1,1): ", zt->cell_checked(1, 1));
    show_double("slot 20 (99,1): ", zt->cell_checked(99, 1));
    show_double("slot 19 (1,2): ", zt->cell(1, 2));
    snprintf(line, sizeof line, "obs %d vars %d varlist %d in %d to %d\n", (int)zt->nobs(), (int)zt->nvar(),
             (int)zt->nvarlist(), (int)zt->in_first(), (int)zt->in_last());
    say(line);
    snprintf(line, sizeof line, "missing: %d %d %d\n", (int)zt->is_missing(zt->missing), (int)zt->is_missing(1.0),
             zt->missing == zt->missing2);
    say(line);
    double v = 0;
    /* The return codes are what gets printed here; v is just somewhere for the value to go.
       Observation 0 probes the lower edge and observation 1 the first real one. */
    int32_t rc0 = zt->vcell(1, 0, &v);
    int32_t rc1 = zt->vcell(1, 1, &v);
    snprintf(line, sizeof line, "slot 49: %d %d, slot 38 beyond the list: %d\n", (int)rc0, (int)rc1,
             (int)zt->store_vcell(9, 1, 0));
    say(line);
    return 0;
}

/* Sum of var 1 over the observations selected by if and in, into _psum. */
static int32_t sum(void)
{
    double total = 0, v;
    char buf[512];
    /* Both ends of the in range are included, hence the <= test. */
    for (int32_t i = zt->in_first(); i <= zt->in_last(); ++i) {
        if (!zt->selected(i)) continue;
        /* Leaves before macro_set, so a failed read does not touch _psum. */
        if (zt->vcell(1, i, &v)) return 498;
        /* A missing value is held as an ordinary double, so adding it would spoil the total. If
           nothing is selected, the macro receives a formatted 0. */
        if (!zt->is_missing(v)) total += v;
    }
    zt->format(buf, "%9.0g", total);
    return zt->macro_set("_psum", buf);
}

/* Var 1 becomes 10 x the observation number, var 2 "obs #". */
static int32_t store(void)
{
    char text[40];
    for (int32_t i = 1; i <= zt->nobs(); ++i) {
        /* Observation 3, for example, gets 30 in variable 1 and "obs 3" in variable 2. */
        zt->store_vcell(1, i, 10.0 * i);
        snprintf(text, sizeof text, "obs %d", (int)i);
        zt->store_vstr(2, i, text);
    }
    return 0;
}

static int32_t matrices(void)
{
    char line[300];
    double v = -1, sv = 0;
    /* Row 0 and row 3 probe the edges of A, and (2,2) an ordinary element; v starts at -1 so that
       an untouched value can be told from a fetched one. */
    int32_t r0 = zt->matrix_elem("A", 0, 1, &v);
    int32_t r3 = zt->matrix_elem("A", 3, 1, &v);
    int32_t r22 = zt->matrix_elem("A", 2, 2, &v);
    snprintf(line, sizeof line, "slot 45: %d %d %d (%g); absent %d; bad name %d\n", (int)r0, (int)r3, (int)r22, v,
             (int)zt->matrix_elem("nosuch", 1, 1, &v), (int)zt->matrix_elem("1x", 1, 1, &v));
    say(line);
    snprintf(line, sizeof line, "slot 51/52: A %d x %d, scalar s %d x %d\n", (int)zt->matrix_rows("A"),
             (int)zt->matrix_cols("A"), (int)zt->matrix_rows("s"), (int)zt->matrix_cols("s"));
    say(line);
    /* A whole matrix out (slot 15), a new one in (slot 14), elements (46, 17). */
    double a[4 * 5] = {0};
    int32_t rf = zt->matrix_fetch("A", a, 5);
    /* Repeats the fetch with 1 in place of 5, into the same array, so the line below shows the
       contents after both calls. */
    int32_t rs = zt->matrix_fetch("A", a, 1);
    snprintf(line, sizeof line, "slot 15: %d %d  %g %g / %g %g\n", (int)rf, (int)rs, a[0], a[1], a[5], a[6]);
    say(line);
    double b[6] = {1, 2, 3, 4, 5, 6};
    snprintf(line, sizeof line, "slot 14: %d %d\n", (int)zt->matrix_make("B", 0, b, 3, 0, 1, 1, 2),
             (int)zt->matrix_make("C", 7, b, 3, 0, 1, 0, 2));
    say(line);
    zanto_matinfo info;
    /* Relies on B having been made by the matrix_make call above. */
    zt->matrix_describe("B", &info);
    snprintf(line, sizeof line, "slot 16: kind %d rows %d cols %d\n", (int)info.kind, (int)info.rows, (int)info.cols);
    say(line);
    int32_t st = zt->matrix_store("A", 2, 1, 30);
    int32_t e0 = zt->matrix_elem0("A", 1, 0, &v);
    snprintf(line, sizeof line, "slot 46: %d, slot 17: %d %g\n", (int)st, (int)e0, v);
    say(line);
    /* Scalars: read (12), define by address (13) and by value (53). */
    int32_t g1 = zt->scalar_get("s", &sv);
    int32_t g2 = zt->scalar_get("nosuch", &sv);
    double nv = 7.5;
    int32_t d1 = zt->scalar_set("t", &nv);
    int32_t d2 = zt->scalar_define("u", 2.25);
    snprintf(line, sizeof line, "scalars: %d %g %d %d %d\n", (int)g1, sv, (int)g2, (int)d1, (int)d2);
    say(line);
    return 0;
}

static int32_t names(void)
{
    char line[600], name[33];
    snprintf(line, sizeof line, "slot 27: %d %d %d\n", (int)zt->var_element("y", 1),
             (int)zt->var_element("nosuch", 6), (int)zt->var_element("x", 1));
    say(line);
    strcpy(name, "L2.averyveryverylongname");
    zt->abbreviate(name, 12);
    snprintf(line, sizeof line, "slot 29: %s\n", name);
    say(line);
    /* Reuses name, whose earlier text has already been printed, and passes 6 as the size, well
       under the 33 bytes available. */
    zt->macro_get("_mine", name, 6);
    snprintf(line, sizeof line, "slot 11: [%s] slot 10 bad name: %d\n", name, (int)zt->macro_set("1bad", "x"));
    say(line);
    char tok[504];
    zt->next_token(tok, 1);
    snprintf(line, sizeof line, "slot 9: [%s]\n", tok);
    say(line);
    return 0;
}

int32_t zanto_call(int32_t argc, char* argv[])
{
    /* Must come before the comparisons, which read argv[0]. A first word that matches none of them
       ends in show_args too, which echoes it with the rest. */
    if (argc == 0) return show_args(argc, argv);
    if (strcmp(argv[0], "cells") == 0) return show_cells();
    if (strcmp(argv[0], "sum") == 0) return sum();
    if (strcmp(argv[0], "store") == 0) return store();
    if (strcmp(argv[0], "mat") == 0) return matrices();
    if (strcmp(argv[0], "names") == 0) return names();
    if (strcmp(argv[0], "error") == 0) {
        zt->display_error("an error from the plug-in\n");
        return 498;
    }
    return show_args(argc, argv);
}
