// Saved results r(), e() and s() and the pending return() values of a running
// program.  The first 20 scalars of r() and of e() are kept in fast tables
// (built-in commands set many scalars on every run); everything else lives in
// the named-object store.  Every lookup remembers what it found (the found
// result), which the readers then read.
#include "zanto/lang/results.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Saves, finds, lists and clears the results that commands and programs leave behind. Writers fill
// the r() and e() tables in res_store until RES_NFAST slots are taken and then use the store,
// which has a namespace per kind; return() values sit in namespaces offset from the running
// program's local macro namespace. The find functions overwrite one shared found result
// (found_kind, found_index, found_payload), so res_found_value, res_found_text and
// res_found_number must run before the next lookup or change to the entry. res_ret_add turns r()
// into pending return() values and leaves r() empty.
res_store_t res_store;

namespace {

// e(sample) exists: there are estimation results and the hidden byte
// variable "(e)" that marks their sample.
bool esample_listed() { return res_store.estate != 0 && var_find("(e)") != 0; }

}  // namespace

namespace {

// A null name fails as well, so callers that test this first may pass one. A name of exactly
// nobj_namelen characters still fits, since the terminator is not counted.
bool name_fits(const char* name) { return name && std::strlen(name) <= static_cast<std::size_t>(nobj_namelen); }

// The reference to a 33-byte array makes the compiler reject any other buffer size, so sizeof dst
// is the true slot size and not that of a pointer.
void copy_name(char (&dst)[33], const char* name) { lex_copyn(dst, name, sizeof dst); }

int localns() { return interp_state.mac_localns; }

// Stores a scalar object (payload one double); nullptr after the store's message.
void* put_scalar(const char* name, int ns, double value)
{
    if (!name_fits(name))
        return nullptr;
    return nobj_put(name, ns, 0, &value, sizeof value);
}

// Stores a macro object (text and terminator); nullptr after the store's message.
void* put_macro(const char* name, int ns, const char* text)
{
    if (!name_fits(name))
        return nullptr;
    // The terminator is part of the payload ("abc" takes 4 bytes), which lets readers such as
    // res_found_text and list_macro use the payload directly as a C string.
    const std::size_t n = std::strlen(text) + 1;
    return nobj_put(name, ns, static_cast<int>(n), text, n);
}

// Frees every object of one name in one namespace.
void free_named(const char* name, int ns)
{
    if (!name_fits(name))
        return;
    // A chain can hold several objects of one name, so the lookup is repeated until it finds none.
    while (void* p = nobj_lookup(name, ns))
        nobj_free(p);
}

// Frees the objects whose names begin with prefix in one namespace.
void free_prefixed(int ns, const char* prefix)
{
    const std::size_t k = std::strlen(prefix);
    void* p = nobj_next(nullptr, nullptr, ns, nullptr);
    while (p) {
        // The successor is fetched before the free, because p can no longer be used to step along
        // the chain afterwards.
        void* next = nobj_next(p, nullptr, ns, nullptr);
        if (std::strncmp(nobj_name(p), prefix, k) == 0)
            nobj_free(p);
        p = next;
    }
}

// Tests the head of the namespace's chain, which costs no walk and no name lookup.
bool chain_nonempty(int ns) { return nobj_store.types[ns] != nullptr; }

}  // namespace

// ---------------------------------------------------------------- r() -------

void res_rclass_begin()
{
    // Starts a result-saving command with an empty r(). The oldres table, read by
    // res_svc_result_table, is separate from r() and res_r_clear leaves it alone, so it is reset
    // here.
    res_r_clear();
    for (double& v : res_store.oldres)
        v = DS_MISSING;
}

void res_r_clear()
{
    // Every r() namespace that holds anything is emptied, whether or not the
    // flag counted it: matrices a command stores straight into the r()
    // matrix namespace (manovatest's r(H), r(E) ...) do not set the flag.
    for (int ns = RES_NS_RSCALAR; ns <= RES_NS_RMATRIX + 2; ++ns)
        if (chain_nonempty(ns))
            nobj_freetype(ns);
    // The bit of value 1 says the fast table has been started, the bit of value 2 that the store
    // holds r() entries. Both must go off together with the count, because res_r_scalar starts
    // again at slot 0 when the first bit is off.
    res_store.retval_flag = 0;
    res_store.local_retval_n = 0;
}

// For callers that put r() objects into the store themselves. res_ret_add moves the stored
// namespaces, and res_r_scalar looks for a stored scalar to replace, only when this bit is set.
void res_r_markstored() { res_store.retval_flag |= 2; }

void res_r_scalar(const char* name, double value)
{
    // r() never holds two entries of one name: saving a name again (describe
    // of a file after the data in memory, say) replaces its value.
    if (res_store.retval_flag & 1) {
        char stored[33];
        // The table holds names as copy_name stored them, so the new name goes through the same
        // copy before it is compared; otherwise a long name might not match its own entry.
        copy_name(stored, name);
        for (int k = 0; k < res_store.local_retval_n; ++k) {
            if (std::strcmp(res_store.r_names[k], stored) == 0) {
                res_store.r_values[k] = value;
                return;
            }
        }
    }
    // The name is not in the fast table, but an overflow or res_r_flush may have left a stored
    // scalar of that name. It is freed so that the new value is the single entry.
    if (res_store.retval_flag & 2)
        free_named(name, RES_NS_RSCALAR);
    int i;
    // Three cases: the first scalar since a clear takes slot 0 and turns the table on, later ones
    // take the next free slot, and once RES_NFAST slots are used the scalar goes to the store.
    // With 20 slots the 21st distinct name is the first to go there.
    if (!(res_store.retval_flag & 1)) {
        res_store.retval_flag |= 1;
        i = 0;
    } else if (res_store.local_retval_n < RES_NFAST) {
        i = res_store.local_retval_n;
    } else {
        res_store.retval_flag |= 2;
        put_scalar(name, RES_NS_RSCALAR, value);
        return;
    }
    copy_name(res_store.r_names[i], name);
    res_store.r_values[i] = value;
    res_store.local_retval_n = i + 1;
}

int res_r_macro(const char* name, const char* text)
{
    // Null or empty text stores nothing and returns success. This comes before the free below, so
    // an earlier entry of that name stays as it was.
    if (!text || !*text)
        return 0;
    free_named(name, RES_NS_RMACRO);  // one entry per name
    if (!put_macro(name, RES_NS_RMACRO, text))
        return 950;
    // Set after the put has succeeded, so a failed store does not mark r() as having stored
    // entries.
    res_store.retval_flag |= 2;
    return 0;
}

int res_r_update(const char* name, double value)
{
    const int k = res_r_find(name);
    // Kind 1 is a slot of the fast r() table, and found_index was set by the lookup just above.
    // The return value is the kind that was found, 0 when the name is not in r().
    if (res_store.found_kind == 1)
        res_store.r_values[res_store.found_index] = value;
    return k;
}

int res_r_flush()
{
    // The count has meaning only while the table's bit is on; otherwise there is nothing to move.
    const int n = (res_store.retval_flag & 1) ? res_store.local_retval_n : 0;
    for (int i = 0; i < n; ++i) {
        if (!put_scalar(res_store.r_names[i], RES_NS_RSCALAR, res_store.r_values[i])) {
            // Undoes a partial flush. If entry 3 fails, the objects made from entries 0 to 2 are
            // freed; the fast table has not been touched, so r() still holds each scalar once.
            for (int j = 0; j < i; ++j)
                if (void* p = nobj_lookup(res_store.r_names[j], RES_NS_RSCALAR))
                    nobj_free(p);
            return 950;
        }
    }
    if (n > 0)
        res_store.retval_flag |= 2;
    // The count drops to 0 but the bit of value 1 stays on, so the next res_r_scalar takes its
    // second branch and again begins at slot 0.
    res_store.local_retval_n = 0;
    return 0;
}

bool res_r_fastget(int i, const char** name, double* value)
{
    if (!(res_store.retval_flag & 1) || i < 0 || i >= res_store.local_retval_n)
        return false;
    // Either output may be null. The name handed out points into the table itself, so it changes
    // when the slot is reused.
    if (name)
        *name = res_store.r_names[i];
    if (value)
        *value = res_store.r_values[i];
    return true;
}

int res_r_dump()
{
    char line[128];
    std::snprintf(line, sizeof line, "retval_flag = %d  local_retval_n = %d\n", res_store.retval_flag,
                  res_store.local_retval_n);
    int rc = out_text(line);
    const int n = std::min(res_store.local_retval_n, RES_NFAST);
    for (int i = 0; i < n && !rc; ++i) {
        std::snprintf(line, sizeof line, "%d.  |%s| ", i, res_store.r_names[i]);
        out_text(line);
        std::string num;
        nfmt_formatto("%18.0g", res_store.r_values[i], num);
        out_text(num);
        rc = out_nl();
    }
    return rc;
}

// ---------------------------------------------------------------- e() -------

int res_e_scalar(const char* name, double value)
{
    // Appends without looking for an earlier entry of the same name. Callers that may be replacing
    // a value go through res_e_setscalar, which drops the name first.
    if (res_store.e_count < RES_NFAST) {
        copy_name(res_store.e_names[res_store.e_count], name);
        res_store.e_values[res_store.e_count++] = value;
        return 0;
    }
    return put_scalar(name, RES_NS_ESCALAR, value) ? 0 : 950;
}

int res_e_macro(const char* name, const char* text)
{
    // Empty text is success with no entry, so res_e_setmacro with empty text amounts to a drop.
    if (!text || !*text)
        return 0;
    return put_macro(name, RES_NS_EMACRO, text) ? 0 : 950;
}

int res_e_setscalar(const char* name, double value)
{
    // The drop covers scalars, macros and matrices, so a name can change kind here without leaving
    // its old object behind.
    res_e_drop(name);
    return res_e_scalar(name, value);
}

int res_e_setmacro(const char* name, const char* text)
{
    res_e_drop(name);
    return res_e_macro(name, text);
}

void res_e_drop(const char* name)
{
    for (int i = 0; i < res_store.e_count; ++i) {
        if (std::strcmp(res_store.e_names[i], name) == 0) {
            // Closes the gap by moving the later entries down one slot, which keeps the order of
            // saving that listings show. Dropping slot 1 of 4 moves slots 2 and 3 to 1 and 2.
            for (int j = i + 1; j < res_store.e_count; ++j) {
                std::memcpy(res_store.e_names[j - 1], res_store.e_names[j], sizeof res_store.e_names[j]);
                res_store.e_values[j - 1] = res_store.e_values[j];
            }
            --res_store.e_count;
            return;
        }
    }
    free_named(name, RES_NS_ESCALAR);
    free_named(name, RES_NS_EMACRO);
    // The two namespaces after RES_NS_EMATRIX hold objects that belong to the matrix of the same
    // name. They are freed with it, and left alone when no such matrix exists.
    if (name_fits(name) && nobj_lookup(name, RES_NS_EMATRIX)) {
        free_named(name, RES_NS_EMATRIX);
        free_named(name, RES_NS_EMATRIX + 1);
        free_named(name, RES_NS_EMATRIX + 2);
    }
}

int res_e_flush()
{
    // Each new object goes first in its chain: the last entry is stored first
    // so that the chain lists the scalars in the order they were saved.
    for (int i = res_store.e_count - 1; i >= 0; --i) {
        if (!put_scalar(res_store.e_names[i], RES_NS_ESCALAR, res_store.e_values[i])) {
            // The loop runs downwards, so the objects already stored are those above i. With 3
            // entries and a failure at 0, entries 2 and 1 are freed again and e_count still covers
            // all three.
            for (int j = res_store.e_count - 1; j > i; --j)
                if (void* p = nobj_lookup(res_store.e_names[j], RES_NS_ESCALAR))
                    nobj_free(p);
            return 950;
        }
    }
    // Reached only when every entry is in the store; emptying the table earlier would lose values
    // on a failure.
    res_store.e_count = 0;
    return 0;
}

void res_e_clear()
{
    res_store.estate = 0;
    res_store.eflag = 0;
    res_store.e_count = 0;
    for (int ns : {RES_NS_ESTIM, RES_NS_ESCALAR, RES_NS_EMACRO, RES_NS_EMATRIX, RES_NS_EMATRIX + 1, RES_NS_EMATRIX + 2})
        nobj_freetype(ns);
    // Estimation results are also posted under S_E_ names outside e(), as res_e_post_cmd does, so
    // those globals and scalars are cleared along with e().
    free_prefixed(MAC_GLOBALNS, "S_E_");
    free_prefixed(NOBJ_SCALAR, "S_E_");
    // matrices named S_E_... with their row and column names
    void* p = nobj_next(nullptr, nullptr, NOBJ_MATRIX, nullptr);
    while (p) {
        void* next = nobj_next(p, nullptr, NOBJ_MATRIX, nullptr);
        if (std::strncmp(nobj_name(p), "S_E_", 4) == 0) {
            // A copy is needed because the name belongs to the object freed on the next line, and
            // the row and column names are looked up by it after that.
            const std::string name = nobj_name(p);
            nobj_free(p);
            free_named(name.c_str(), NOBJ_MATROWS);
            free_named(name.c_str(), NOBJ_MATCOLS);
            next = nobj_next(nullptr, nullptr, NOBJ_MATRIX, nullptr);  // restart: the chain changed
        }
        p = next;
    }
}

void res_e_clear_fast()
{
    // Empties the scalars and macros of e() and leaves estate, eflag, the matrices and the
    // RES_NS_ESTIM objects as they are.
    res_store.e_count = 0;
    nobj_freetype(RES_NS_ESCALAR);
    nobj_freetype(RES_NS_EMACRO);
}

void res_e_clear_state()
{
    // The counterpart of res_e_clear_fast: the estimation state and its RES_NS_ESTIM objects go,
    // while e() scalars, macros and matrices stay.
    res_store.estate = 0;
    res_store.eflag = 0;
    nobj_freetype(RES_NS_ESTIM);
}

double res_e_getscalar(const char* name)
{
    res_e_find(name);
    const int k = res_store.found_kind;
    // Kinds 1 to 3 are the numeric ones. A name that is not found, a matrix, or a macro even when
    // its text is a number gives DS_MISSING.
    return (k >= 1 && k <= 3) ? res_found_value() : DS_MISSING;
}

char* res_e_getmacro(const char* name, char* buf, std::size_t size)
{
    if (size == 0)
        return buf;
    // Set before the lookup, so a missing name or an entry that is not a macro gives an empty
    // string. A size of 0 leaves buf untouched.
    buf[0] = '\0';
    if (res_e_find(name) == RES_KIND_MACRO)
        res_found_text(buf, size);
    return buf;
}

bool res_e_fastget(int i, const char** name, double* value)
{
    if (i < 0 || i >= res_store.e_count)
        return false;
    if (name)
        *name = res_store.e_names[i];
    if (value)
        *value = res_store.e_values[i];
    return true;
}

int res_e_kind()
{
    // Folds the estate codes into a few groups, so that callers such as res_e_colnames test a
    // group and not each code. Any code without a case, among them the 0 set by res_e_clear, gives
    // 0.
    switch (res_store.estate) {
    case 1:
    case 11:
    case 12: return 1;
    case 2: return 2;
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 13:
    case 14:
    case 23: return 3;
    case 10: return 4;
    case 15: return 5;
    case 18: return 6;
    case 19:
    case 24: return 7;
    case 20: return 8;
    case 25: return 9;
    default: return 0;
    }
}

const void* res_e_colnames(int* len)
{
    const int k = res_e_kind();
    int n = 0;
    // Groups 6 and 7 keep their names under a different object name than the others; estate 19,
    // for instance, is group 7 and is looked up as "colnames". The pointer returned is the store's
    // own payload.
    const void* p = nobj_find(k == 6 || k == 7 ? "colnames" : "varname", RES_NS_ESTIM, &n);
    if (len)
        *len = p ? n : 0;
    return p;
}

void res_e_colname(const void* names, const prs_tsop* ts, int i, char* equation, prs_tsop* op, char* name)
{
    equation[0] = '\0';
    name[0] = '\0';
    *op = prs_tsop{};
    const int k = res_e_kind();
    if (k == 6 || k == 7 || !names || i < 0) {
        // Multiple-equation stripes are read through the matrix store's
        // stripe entries, which come with the matrix subsystem.
        return;
    }
    // The names lie in slots of 33 bytes. A payload of 66 bytes holds names 0 and 1; for i = 2 the
    // test asks for 99 bytes, and the outputs stay empty. names must be an object payload, since
    // nobj_used is asked for its size.
    if (static_cast<std::size_t>(i + 1) * 33 > static_cast<std::size_t>(nobj_used(names)))
        return;
    lex_copyn(name, static_cast<const char*>(names) + static_cast<std::size_t>(i) * 33, 33);
    // ts may be null, in which case op keeps the default value set above.
    if (ts)
        *op = ts[i];
}

int res_e_post_cmd(const char* command, const char* depvar)
{
    // Each result is posted twice, as an S_E_ global and as an e() macro. The first nonzero code
    // stops the sequence, and what was posted before it remains.
    int rc = mac_add("S_E_cmd", command);
    if (!rc)
        rc = mac_add("S_E_depv", depvar);
    if (!rc)
        rc = res_e_macro("cmd", command);
    if (!rc)
        rc = res_e_macro("depvar", depvar);
    return rc;
}

int res_e_post_cmdvar(const char* command, int v)
{
    // Variable numbers run from 1 to nvar. Any other number becomes an empty name, for which
    // res_e_macro stores no e(depvar).
    return res_e_post_cmd(command, v >= 1 && v <= ds_obsarea.nvar ? var_name(v) : "");
}

int res_e_vce_add(const char* text)
{
    int rc = mac_add("S_E_vce", text);
    return rc ? rc : res_e_macro("vcetype", text);
}

int res_e_post_vcetype(const char* text)
{
    // Unlike res_e_vce_add, this goes through res_e_setmacro, so an e(vcetype) already there is
    // replaced.
    int rc = mac_set("S_E_vce", text);
    return rc ? rc : res_e_setmacro("vcetype", text);
}

int res_e_post_clustvar(const char* name)
{
    int rc = mac_set("S_E_cvn", name);
    return rc ? rc : res_e_setmacro("clustvar", name);
}

void res_e_drop_clustvar()
{
    mac_drop("S_E_cvn");
    res_e_drop("clustvar");
}

int res_e_post_nclust(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", n);
    // The count is text in the global but a scalar in e(), which is why res_e_get_nclust accepts
    // both kinds.
    int rc = mac_set("S_E_cn", buf);
    return rc ? rc : res_e_setscalar("N_clust", static_cast<double>(n));
}

void res_e_drop_nclust()
{
    mac_drop("S_E_cn");
    res_e_drop("N_clust");
}

namespace {

// The e() macro of that name when it exists, else the global's text (79 characters at most).
char* e_or_global(const char* ename, const char* global, char* buf, bool scalar_too)
{
    const int k = res_e_find(ename);
    if (k == RES_KIND_MACRO || (scalar_too && k == RES_KIND_SCALAR)) {
        // buf must have room for 80 bytes on both paths. A scalar is turned into text here; with
        // scalar_too false it is passed over and the global is read.
        res_found_text(buf, 80);
        return buf;
    }
    return mac_getn(global, buf, 80);
}

}  // namespace

char* res_e_get_vcetype(char* buf) { return e_or_global("vcetype", "S_E_vce", buf, false); }
char* res_e_get_clustvar(char* buf) { return e_or_global("clustvar", "S_E_cvn", buf, false); }
char* res_e_get_nclust(char* buf) { return e_or_global("N_clust", "S_E_cn", buf, true); }

// ------------------------------------------------- s() and return() --------

int res_s_macro(const char* name, const char* text)
{
    // The free comes before the test for empty text, so setting an s() macro to empty text removes
    // it.
    free_named(name, RES_NS_SMACRO);
    if (!text || !*text)
        return 0;
    return put_macro(name, RES_NS_SMACRO, text) ? 0 : 950;
}

void res_s_clear() { nobj_freetype(RES_NS_SMACRO); }

int res_ret_scalar(const char* name, double value)
{
    // Drops the name in all return() namespaces, so a pending name has one kind at a time: saving
    // a scalar replaces a macro of the same name.
    res_ret_drop(name);
    return put_scalar(name, localns() + RES_RET_SCALAR, value) ? 0 : 950;
}

int res_ret_macro(const char* name, const char* text)
{
    res_ret_drop(name);
    if (!text || !*text)
        return 0;
    return put_macro(name, localns() + RES_RET_MACRO, text) ? 0 : 950;
}

void res_ret_drop(const char* name)
{
    // The five namespaces lie 64 apart above the program's local macro namespace, from + 64 to +
    // 320, the same ones res_ret_add moves r() into. The base comes from the current mac_localns,
    // so this must run while the program concerned is the running one.
    for (int k = 1; k <= 5; ++k)
        free_named(name, localns() + 64 * k);
}

void res_ret_clear()
{
    for (int k = 1; k <= 5; ++k)
        nobj_freetype(localns() + 64 * k);
}

// ------------------------------------------------ lookups and readers ------

int res_find_in(int scalar_ns, const char* name, int macro_ns, int matrix_ns)
{
    // Kinds 1 and 2 are slots of the fast r() and e() tables, given by found_index; 3, 4 and 5 are
    // a stored scalar, macro and matrix, with found_payload pointing into the store. Resetting
    // first keeps a failed lookup from leaving the previous result readable.
    res_store.found_kind = 0;
    res_store.found_payload = nullptr;
    if (!name_fits(name))
        return 0;
    // The order settles which entry wins when a name exists in more than one kind: scalar, then
    // macro, then matrix.
    if (void* p = nobj_find(name, scalar_ns, nullptr)) {
        res_store.found_kind = 3;
        res_store.found_payload = p;
        return RES_KIND_SCALAR;
    }
    if (void* p = nobj_find(name, macro_ns, nullptr)) {
        res_store.found_kind = 4;
        res_store.found_payload = p;
        return RES_KIND_MACRO;
    }
    if (void* p = nobj_find(name, matrix_ns, nullptr)) {
        res_store.found_kind = 5;
        res_store.found_payload = p;
        return RES_KIND_MATRIX;
    }
    return 0;
}

int res_r_find(const char* name)
{
    // The fast table is searched before the store, so a fast scalar also hides a stored macro or
    // matrix of the same name.
    if (res_store.retval_flag & 1) {
        for (int i = 0; i < res_store.local_retval_n && i < RES_NFAST; ++i) {
            if (std::strcmp(res_store.r_names[i], name) == 0) {
                res_store.found_kind = 1;
                res_store.found_index = i;
                res_store.found_payload = nullptr;
                return RES_KIND_SCALAR;
            }
        }
    }
    return res_find_in(RES_NS_RSCALAR, name, RES_NS_RMACRO, RES_NS_RMATRIX);
}

int res_e_find(const char* name)
{
    for (int i = 0; i < res_store.e_count; ++i) {
        if (std::strcmp(res_store.e_names[i], name) == 0) {
            res_store.found_kind = 2;
            res_store.found_index = i;
            res_store.found_payload = nullptr;
            return RES_KIND_SCALAR;
        }
    }
    return res_find_in(RES_NS_ESCALAR, name, RES_NS_EMACRO, RES_NS_EMATRIX);
}

int res_s_find(const char* name)
{
    res_store.found_kind = 0;
    res_store.found_payload = nullptr;
    if (!name_fits(name))
        return 0;
    // s() holds macros and nothing else, so one namespace is searched and the kind is 4 or 0.
    if (void* p = nobj_find(name, RES_NS_SMACRO, nullptr)) {
        res_store.found_kind = 4;
        res_store.found_payload = p;
        return RES_KIND_MACRO;
    }
    return 0;
}

int res_ret_find(const char* name)
{
    const int L = localns();
    return res_find_in(L + RES_RET_SCALAR, name, L + RES_RET_MACRO, L + RES_RET_MATRIX);
}

int res_find_class(int cls, const char* name)
{
    switch (cls) {
    case RES_CLASS_R: return res_r_find(name);
    case RES_CLASS_RETURN: return res_ret_find(name);
    case RES_CLASS_E: return res_e_find(name);
    case RES_CLASS_S: return res_s_find(name);
    // An unknown class must clear the found result too, or the readers would return what an
    // earlier lookup found.
    default: res_found_reset(); return 0;
    }
}

void res_found_reset()
{
    res_store.found_kind = 0;
    res_store.found_payload = nullptr;
}

double res_found_value()
{
    switch (res_store.found_kind) {
    case 1: return res_store.r_values[res_store.found_index];
    case 2: return res_store.e_values[res_store.found_index];
    case 3: {
        double v;
        // Copying the bytes reads the double without assuming anything about the alignment of the
        // payload.
        std::memcpy(&v, res_store.found_payload, sizeof v);
        return v;
    }
    default: return DS_MISSING;
    }
}

char* res_found_text(char* buf, std::size_t size)
{
    if (size == 0)
        return buf;
    // Each kind has a text form: numbers are formatted, macros copied up to size, a matrix gives
    // the word "matrix", and nothing found gives an empty string.
    switch (res_store.found_kind) {
    case 1:
    case 2:
    case 3: {
        char num[64];
        res_fmt_number(num, res_found_value());
        lex_copyn(buf, num, size);
        break;
    }
    case 4: lex_copyn(buf, static_cast<const char*>(res_store.found_payload), size); break;
    case 5: lex_copyn(buf, "matrix", size); break;
    default: buf[0] = '\0';
    }
    return buf;
}

bool res_found_number(double* value)
{
    const int k = res_store.found_kind;
    // The return value is true on failure. A scalar always succeeds, even when its value is
    // missing.
    if (k >= 1 && k <= 3) {
        *value = res_found_value();
        return false;
    }
    if (k == 4) {
        // The macro's text is converted from a local copy of at most 80 bytes, so the stored text
        // is not handed to the converter. A matrix or an empty found result falls through to
        // failure with value unset.
        char work[80];
        lex_copyn(work, static_cast<const char*>(res_store.found_payload), sizeof work);
        return lex_atod(work, value, false) != 0;
    }
    return true;
}

char* res_fmt_number(char* buf, double value)
{
    char tmp[64];
    nfmt_formatton("%18.0g", value, tmp, sizeof tmp);
    // The format pads to 18 columns and the blanks are trimmed off. There is no size argument, so
    // buf must hold the whole trimmed number; the callers here pass 64 bytes.
    std::strcpy(buf, lex_trim(tmp));
    return buf;
}

int res_macro_type(int cls)
{
    switch (cls) {
    // Return values have no fixed namespace, so the result holds only for the program now running.
    case RES_CLASS_RETURN: return localns() + RES_RET_MACRO;
    case RES_CLASS_E: return RES_NS_EMACRO;
    case RES_CLASS_S: return RES_NS_SMACRO;
    default: return RES_NS_RMACRO;
    }
}

char* res_ref_text(char* buf, int cls, const char* name)
{
    const char* word = cls == RES_CLASS_RETURN ? "return" : cls == RES_CLASS_E ? "e" : cls == RES_CLASS_S ? "s" : "r";
    // buf must have 48 bytes. The longest reference is return() around a name cut to 32
    // characters: 7 + 32 + 1 characters and the terminator, 41 bytes.
    std::snprintf(buf, 48, "%s(%.32s)", word, name);
    return buf;
}

bool res_any(int cls)
{
    switch (cls) {
    case RES_CLASS_R:
        // The bit alone is not enough: after res_r_flush it is still on with a count of 0, and the
        // scalars are then found through the store's chain.
        return ((res_store.retval_flag & 1) && res_store.local_retval_n > 0) || chain_nonempty(RES_NS_RSCALAR);
    case RES_CLASS_E: return res_store.e_count > 0 || chain_nonempty(RES_NS_ESCALAR);
    case RES_CLASS_RETURN: return chain_nonempty(localns() + RES_RET_SCALAR);
    default: return false;
    }
}

int res_names(int cls, int kind, char* buf)
{
    const std::size_t limit = mac_macrolen();
    std::string text;
    bool full = false;
    auto add = [&](const char* name) {
        if (full)
            return;
        // Each name costs its length plus one blank, and the total must stay below the limit so
        // that the terminator fits. With a limit of 10 and " ab" already there, a 5-letter name
        // gives 9 and is added, while a 6-letter one gives 10 and marks the list full.
        if (text.size() + 1 + std::strlen(name) >= limit) {
            full = true;
            return;
        }
        text += ' ';
        text += name;
    };
    auto add_chain = [&](int ns) {
        // Stops walking as soon as the list is full, since no further name would be added.
        for (void* p = nobj_next(nullptr, nullptr, ns, nullptr); p && !full; p = nobj_next(p, nullptr, ns, nullptr))
            add(nobj_name(p));
    };
    const bool is_e = cls == RES_CLASS_E;
    if (kind == 0 && (cls == RES_CLASS_R || is_e)) {
        if (is_e) {
            for (int i = 0; i < res_store.e_count; ++i)
                add(res_store.e_names[i]);
        } else if (res_store.retval_flag & 1) {
            for (int i = 0; i < res_store.local_retval_n && i < RES_NFAST; ++i)
                add(res_store.r_names[i]);
        }
        add_chain(is_e ? RES_NS_ESCALAR : RES_NS_RSCALAR);
    } else if (kind == 1) {
        add_chain(res_macro_type(cls));
    } else if (kind == 2 && (cls == RES_CLASS_R || is_e)) {
        if (is_e) {
            // The coefficient vector and the variance matrix are kept in RES_NS_ESTIM as "_b" and
            // "VCE", outside the e() matrix chain, so they are named separately under the names
            // users refer to.
            if (nobj_lookup("_b", RES_NS_ESTIM))
                add("b");
            if (nobj_lookup("VCE", RES_NS_ESTIM))
                add("V");
        }
        add_chain(is_e ? RES_NS_EMATRIX : RES_NS_RMATRIX);
    } else if (kind == 3 && is_e) {
        if (esample_listed())
            add("sample");
    }
    // A list that does not fit is an error with an empty buffer, never a shortened list. On
    // success buf needs up to mac_macrolen() bytes, terminator included.
    if (full) {
        buf[0] = '\0';
        return err_msg(1000);
    }
    std::strcpy(buf, text.c_str());
    return 0;
}

void res_int2dbl(double* out, int n) { *out = static_cast<double>(n); }

// ------------------------------------- what the expression library reads ---

int res_svc_result(int cls, const char* name, double* value, std::string* text)
{
    const int k = res_find_class(cls, name);
    // Either output may be null, and each is written only for its own kind. The returned kind
    // tells the caller which one to read; for a matrix neither is set.
    if (k == RES_KIND_SCALAR && value)
        *value = res_found_value();
    if (k == RES_KIND_MACRO && text) {
        const char* t = static_cast<const char*>(res_store.found_payload);
        *text = t ? t : "";
    }
    return k;
}

int res_svc_estate() { return res_store.estate; }

// Slots 0 to 20 can be asked for; any other index gives a missing value and does not read outside
// the table.
double res_svc_result_table(int i) { return i >= 0 && i <= 20 ? res_store.oldres[i] : DS_MISSING; }

// ------------------------------------------------------------ listings -----

namespace {

// Prints text in an output class; returns the pending Break.
int print_in(unsigned char cls, const std::string& text) { return out_textin(cls, text); }

char class_letter(int cls) { return cls == RES_CLASS_E ? 'e' : cls == RES_CLASS_S ? 's' : 'r'; }

// The label of one entry: the reference right-aligned so that the separator
// falls in column 23 (a name longer than 16 characters takes two lines).
int list_label(int cls, const char* name, char sep)
{
    const std::string n = name;
    const char letter = class_letter(cls);
    std::string s;
    if (n.size() <= 16) {
        // For the name "N", 17 blanks and "r(N)" make 21 characters; the blank added below is the
        // 22nd and the separator falls in column 23.
        s.append(18 - n.size(), ' ');
        s += letter;
        s += "(" + n + ")";
    } else {
        s = "  ";
        s += letter;
        // The first 16 characters go on the first line and the rest, with the closing parenthesis,
        // on the second.
        s += "(" + n.substr(0, 16) + "\n";
        const std::string rest = n.substr(16);
        s += "    " + rest + ")";
        // Brings the second line to 22 characters before the separator. A 20-character name leaves
        // 4: "    " plus 4 plus ")" is 9 characters, and the pad of 19 - 6 = 13 makes 22.
        const int pad = 19 - static_cast<int>(rest.size() + 2);
        if (pad > 0)
            s.append(static_cast<std::size_t>(pad), ' ');
        s += sep;
        s += ' ';
        return print_in(OUT_TEXT, s);
    }
    s += ' ';
    s += sep;
    s += ' ';
    return print_in(OUT_TEXT, s);
}

int list_scalar(int cls, const char* name, double value)
{
    if (int rc = list_label(cls, name, '='))
        return rc;
    char num[64];
    print_in(OUT_TEXT, " ");
    print_in(OUT_RESULT, res_fmt_number(num, value));
    return out_nl();
}

int list_macro(int cls, const char* name, const char* text)
{
    if (int rc = list_label(cls, name, ':'))
        return rc;
    print_in(OUT_RESULT, std::string("\"") + text + "\"");
    return out_nl();
}

// Rows and columns of a matrix object (16-bit counts at payload bytes 4 and 6).
void matrix_dims(const void* payload, int* rows, int* cols)
{
    *rows = *cols = 0;
    // A payload too short to hold both counts is reported as 0 x 0, since reading bytes 4 to 7
    // would run past its end.
    if (!payload || nobj_used(payload) < 8)
        return;
    std::int16_t r, c;
    std::memcpy(&r, static_cast<const char*>(payload) + 4, sizeof r);
    std::memcpy(&c, static_cast<const char*>(payload) + 6, sizeof c);
    *rows = r;
    *cols = c;
}

int list_matrix(int cls, const char* name, const void* payload)
{
    if (int rc = list_label(cls, name, ':'))
        return rc;
    int r, c;
    matrix_dims(payload, &r, &c);
    print_in(OUT_RESULT, " " + std::to_string(r) + " x " + std::to_string(c));
    return out_nl();
}

int list_header(const char* header)
{
    print_in(OUT_TEXT, "");
    out_nl();
    print_in(OUT_TEXT, header);
    return out_nl();
}

int scalar_ns(int cls) { return cls == RES_CLASS_E ? RES_NS_ESCALAR : RES_NS_RSCALAR; }
int matrix_ns(int cls) { return cls == RES_CLASS_E ? RES_NS_EMATRIX : RES_NS_RMATRIX; }

int list_all(int cls)
{
    int rc = 0;
    // s() has macros only, so both the scalar and the matrix sections are skipped for it.
    if (cls != RES_CLASS_S) {
        // scalars: the fast entries in order, then the stored ones
        std::vector<std::pair<std::string, double>> fast;
        if (cls == RES_CLASS_E) {
            for (int i = 0; i < res_store.e_count; ++i)
                fast.emplace_back(res_store.e_names[i], res_store.e_values[i]);
        } else if (res_store.retval_flag & 1) {
            for (int i = 0; i < res_store.local_retval_n && i < RES_NFAST; ++i)
                fast.emplace_back(res_store.r_names[i], res_store.r_values[i]);
        }
        const int sns = scalar_ns(cls);
        // A section's header is printed only when at least one entry will follow it. From here on
        // any nonzero code from a print ends the listing at once.
        if (!fast.empty() || chain_nonempty(sns)) {
            if ((rc = list_header("scalars:")))
                return rc;
            for (const auto& [name, value] : fast)
                if ((rc = list_scalar(cls, name.c_str(), value)))
                    return rc;
            for (void* p = nobj_next(nullptr, nullptr, sns, nullptr); p; p = nobj_next(p, nullptr, sns, nullptr)) {
                double v;
                std::memcpy(&v, p, sizeof v);
                if ((rc = list_scalar(cls, nobj_name(p), v)))
                    return rc;
            }
        }
    }
    const int mns = res_macro_type(cls);
    if (chain_nonempty(mns)) {
        if ((rc = list_header("macros:")))
            return rc;
        for (void* p = nobj_next(nullptr, nullptr, mns, nullptr); p; p = nobj_next(p, nullptr, mns, nullptr))
            if ((rc = list_macro(cls, nobj_name(p), static_cast<const char*>(p))))
                return rc;
    }
    if (cls != RES_CLASS_S) {
        // These two lie outside the e() matrix chain, so they count towards the header and are
        // printed as b and V ahead of the chain.
        const void* b = cls == RES_CLASS_E ? nobj_lookup("_b", RES_NS_ESTIM) : nullptr;
        const void* v = cls == RES_CLASS_E ? nobj_lookup("VCE", RES_NS_ESTIM) : nullptr;
        const int xns = matrix_ns(cls);
        if (b || v || chain_nonempty(xns)) {
            if ((rc = list_header("matrices:")))
                return rc;
            if (b && (rc = list_matrix(cls, "b", b)))
                return rc;
            if (v && (rc = list_matrix(cls, "V", v)))
                return rc;
            for (void* p = nobj_next(nullptr, nullptr, xns, nullptr); p; p = nobj_next(p, nullptr, xns, nullptr))
                if ((rc = list_matrix(cls, nobj_name(p), p)))
                    return rc;
        }
    }
    if (cls == RES_CLASS_E && esample_listed()) {
        if ((rc = list_header("functions:")))
            return rc;
        // A blank separator keeps e(sample) in the same column as the other entries although no
        // value follows it.
        if ((rc = list_label(cls, "sample", ' ')))
            return rc;
        rc = out_nl();
    }
    return rc;
}

int list_named(int cls, const std::vector<std::string>& names)
{
    char ref[48];
    for (const std::string& n : names) {
        // All names are checked before anything is printed, so one bad name gives just the error
        // and no partial listing.
        if (lex_chkname(n.c_str(), false) != 0 || res_find_class(cls, n.c_str()) == 0)
            return err_notfound(res_ref_text(ref, cls, n.c_str()));
    }
    for (const std::string& n : names) {
        // The lookup is repeated because the found result keeps a single entry, and the checking
        // loop left the last name's there.
        const int k = res_find_class(cls, n.c_str());
        res_ref_text(ref, cls, n.c_str());
        // Pads after the reference so that the separators line up: "N" gets 8 blanks and "rmse"
        // gets 5, either way 12 characters in all. Names of 9 or more characters get none.
        const std::string fill(n.size() < 9 ? 9 - n.size() : 0, ' ');
        int rc;
        if (k == RES_KIND_MATRIX) {
            print_in(OUT_TEXT, "matrix ");
            rc = print_in(OUT_RESULT, ref);
        } else if (k == RES_KIND_SCALAR) {
            char num[64];
            print_in(OUT_TEXT, std::string("scalar ") + ref + fill + "=  ");
            rc = print_in(OUT_RESULT, res_fmt_number(num, res_found_value()));
        } else {
            print_in(OUT_TEXT, std::string("local ") + ref + fill + ": ");
            rc = print_in(OUT_RESULT, std::string("\"") + static_cast<const char*>(res_store.found_payload) + "\"");
        }
        if (rc || (rc = out_nl()))
            return rc;
    }
    return 0;
}

}  // namespace

int res_list(int cls)
{
    char* work = mac_scratch_line();
    if (!work)
        return 9710;
    std::vector<std::string> names;
    // The words are copied into strings before any listing starts, so the listing does not depend
    // on the token buffer.
    for (const char* t = tok_next(tok_delims_std); *t; t = tok_next(tok_delims_std))
        names.emplace_back(t);
    out_classguard guard;
    int rc;
    // "_all" means everything only when it stands alone; beside other words it is looked up like
    // any name.
    if (names.empty() || (names.size() == 1 && names[0] == "_all"))
        rc = list_all(cls);
    else
        rc = list_named(cls, names);
    // Reached after both kinds of listing, whatever their code, so the scratch line is given back
    // on errors too.
    mac_scratch_release(work);
    return rc;
}

// ------------------------------------------------------ return add --------

namespace {

bool pending_anywhere(const char* name)
{
    const int L = localns();
    // Looks in the scalar, macro and matrix namespaces, since a pending value of any kind blocks
    // the name.
    return nobj_lookup(name, L + RES_RET_SCALAR) || nobj_lookup(name, L + RES_RET_MACRO) ||
           nobj_lookup(name, L + RES_RET_MATRIX);
}

}  // namespace

int res_ret_add()
{
    const int L = localns();
    if (res_store.retval_flag & 1) {
        for (int i = 0; i < res_store.local_retval_n && i < RES_NFAST; ++i) {
            // A value the program has already set with return() wins over the r() scalar of that
            // name. The check runs before the stored r() namespaces are moved in, so it sees what
            // was pending beforehand and the scalars copied by this loop.
            if (pending_anywhere(res_store.r_names[i]))
                continue;
            if (!put_scalar(res_store.r_names[i], L + RES_RET_SCALAR, res_store.r_values[i]))
                return 950;
        }
    }
    // Moves whole namespaces without copying: k = 0 takes the r() scalars to L + 64 and k = 4
    // takes the last of the five to L + 320, the range that res_ret_drop and res_ret_clear cover.
    if (res_store.retval_flag & 2)
        for (int k = 0; k < 5; ++k)
            nobj_movetype(RES_NS_RSCALAR + k, L + 64 * (k + 1));
    // The fast scalars now have copies under return(), so r() is marked empty. On the 950 return
    // above this is not reached, and r() keeps its values.
    res_store.local_retval_n = 0;
    res_store.retval_flag = 0;
    return brk_poll();
}
