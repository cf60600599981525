// Stored matrices: the payload layout of the three storage kinds, the
// descriptor through which every element is read and written, the namespaces
// of the four matrix classes and their tagged names, storing blocks of work
// arrays and expanding matrices back into them, renaming, moving across
// classes and dropping, and the symmetry test.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "matrix_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Bytes of the data of a matrix of the kind (the sparse size is given).
std::size_t data_bytes(int kind, int rows, int cols, int nsparse)
{
    // A 4 by 4 matrix takes 10 doubles (80 bytes) when symmetric and 16 (128 bytes) when full.
    // Casting the first factor keeps the products out of int arithmetic.
    switch (kind) {
    case MAT_SYM: return static_cast<std::size_t>(cols) * (cols + 1) / 2 * sizeof(double);
    case MAT_SPARSE: return static_cast<std::size_t>(nsparse) * MAT_SPARSE_ENTRY;
    default: return static_cast<std::size_t>(rows) * cols * sizeof(double);
    }
}

mat_hdr* hdr_of(void* payload) { return static_cast<mat_hdr*>(payload); }

void fill_desc(mat_desc* d, void* payload, int kind)
{
    // The payload is a header followed directly by the data. The descriptor points into it and
    // owns nothing, so it is stale as soon as the object is freed or replaced.
    const mat_hdr* h = hdr_of(payload);
    d->payload = payload;
    d->data = reinterpret_cast<double*>(static_cast<char*>(payload) + sizeof(mat_hdr));
    // Kinds other than symmetric and sparse are read as full, the same rule that well_formed uses
    // for the size.
    d->kind = kind == MAT_SYM || kind == MAT_SPARSE ? kind : MAT_FULL;
    d->nsparse = d->kind == MAT_SPARSE ? h->nsparse : 0;
    d->rows = h->rows;
    d->cols = h->cols;
}

void clear_desc(mat_desc* d) { *d = mat_desc{}; }

// A stored object that is too short for its header or its data is treated as
// absent, so no read goes past the payload.
bool well_formed(const void* payload, int kind)
{
    // The length is tested before the header is read, since a shorter object has no header to
    // read.
    if (!payload || nobj_used(payload) < static_cast<int>(sizeof(mat_hdr)))
        return false;
    const mat_hdr* h = static_cast<const mat_hdr*>(payload);
    // A negative count would turn into a huge size once converted to size_t.
    if (h->rows < 0 || h->cols < 0 || h->nsparse < 0)
        return false;
    const int k = kind == MAT_SYM || kind == MAT_SPARSE ? kind : MAT_FULL;
    // The packed size is computed from cols alone, so it holds just for a square matrix.
    if (k == MAT_SYM && h->rows != h->cols)
        return false;
    // A payload longer than needed is accepted; one that is too short is not.
    return sizeof(mat_hdr) + data_bytes(k, h->rows, h->cols, h->nsparse) <=
           static_cast<std::size_t>(nobj_used(payload));
}

void free_named(const char* name, int ns)
{
    if (void* p = nobj_lookup(name, ns))
        nobj_free(p);
}

// Written as a negation so that a NaN, which fails every comparison, counts as missing along with
// "." and anything above it.
inline bool ismiss(double x) { return !(x < MAT_MISSING); }

}  // namespace

// ---- descriptors ---------------------------------------------------------------

double* mat_open(const char* name, mat_desc* d)
{
    int kind = 0;
    void* p = nobj_find(name, mat_state.curns, &kind);
    // A malformed object gives the same answer as an absent one. The cleared descriptor has zero
    // rows and columns, which is what many callers test instead of the returned pointer.
    if (!p || !well_formed(p, kind)) {
        clear_desc(d);
        return nullptr;
    }
    fill_desc(d, p, kind);
    return d->data;
}

int mat_openns(const char* name, int ns, mat_desc* d)
{
    // The namespace stays selected on return, so later calls by plain name search the same class.
    mat_state.curns = ns;
    mat_open(name, d);
    if (d->rows == 0 || d->cols == 0)
        return err_matnotfound(name);
    return 0;
}

void* mat_find(const char* name, int* kind)
{
    int k = 0;
    void* p = nobj_find(name, mat_state.curns, &k);
    // The same rule as in mat_open, so the two agree on whether a matrix exists.
    if (p && !well_formed(p, k))
        p = nullptr;
    // Kind is 0 when nothing usable was found, even if a malformed object had a kind of its own.
    if (kind)
        *kind = p ? k : 0;
    return p;
}

void mat_nameat(const char* names33, int index, char* buf)
{
    // Slots are 33 bytes wide, so name 2 starts at byte 66. The terminator is set by hand because
    // the 32 bytes copied may contain none; buf needs 33 bytes.
    std::memcpy(buf, names33 + static_cast<std::size_t>(index) * 33, 32);
    buf[32] = '\0';
}

double mat_get(const mat_desc* d, int i, int j)
{
    switch (d->kind) {
    // The lower triangle is packed by rows, and row i starts at i * (i + 1) / 2. Element (1, 3) is
    // read as (3, 1), at 3 * 4 / 2 + 1 = 7.
    case MAT_SYM: return i >= j ? d->data[i * (i + 1) / 2 + j] : d->data[j * (j + 1) / 2 + i];
    case MAT_SPARSE: {
        const char* e = reinterpret_cast<const char*>(d->data);
        // An entry has its value in bytes 0 to 7, its row at 8 and its column at 10. They are read
        // with memcpy because an entry need not be aligned for a double.
        for (int k = 0; k < d->nsparse; ++k, e += MAT_SPARSE_ENTRY) {
            std::int16_t r, c;
            std::memcpy(&r, e + 8, 2);
            std::memcpy(&c, e + 10, 2);
            // mat_store writes the entries in row and then column order, so the search can stop at
            // the first one past the position asked for.
            if (r > i || (r == i && c > j))
                break;
            if (r == i && c == j) {
                double v;
                std::memcpy(&v, e, 8);
                return v;
            }
        }
        // A position without an entry holds zero.
        return 0.0;
    }
    default: return d->data[static_cast<std::size_t>(i) * d->cols + j];
    }
}

void mat_set(mat_desc* d, int i, int j, double v)
{
    // In a symmetric matrix (i, j) and (j, i) share one stored element, so setting either sets
    // both. A sparse matrix matches neither branch and is left unchanged.
    if (d->kind == MAT_SYM) {
        if (i >= j)
            d->data[i * (i + 1) / 2 + j] = v;
        else
            d->data[j * (j + 1) / 2 + i] = v;
    } else if (d->kind == MAT_FULL) {
        d->data[static_cast<std::size_t>(i) * d->cols + j] = v;
    }
}

void* mat_create(mat_desc* d, const char* name, int kind, int rows, int cols)
{
    // A sparse request becomes full, since the number of entries is not known before there are
    // values.
    if (kind != MAT_SYM)
        kind = MAT_FULL;
    if (kind == MAT_SYM && rows != cols)
        kind = MAT_FULL;
    int oldkind = 0;
    void* p = nobj_find(name, mat_state.curns, &oldkind);
    // An existing object of the same kind and shape is handed back with its values as they are.
    // Zeros are guaranteed just for a newly made one.
    if (p && well_formed(p, oldkind) && oldkind == kind && hdr_of(p)->rows == rows && hdr_of(p)->cols == cols) {
        fill_desc(d, p, kind);
        return p;
    }
    // Freed before the new object is made, so that the name does not exist twice. If the
    // allocation then fails, the old matrix is gone.
    if (p)
        nobj_free(p);
    const std::size_t bytes = sizeof(mat_hdr) + data_bytes(kind, rows, cols, 0);
    p = nobj_new(name, mat_state.curns, kind, bytes);
    if (!p) {
        clear_desc(d);
        return nullptr;
    }
    std::memset(p, 0, bytes);
    mat_hdr* h = hdr_of(p);
    h->nsparse = 0;
    // The header holds dimensions in 16 bits, so neither may exceed 32767.
    h->rows = static_cast<std::int16_t>(rows);
    h->cols = static_cast<std::int16_t>(cols);
    fill_desc(d, p, kind);
    return p;
}

// ---- storing and loading blocks ------------------------------------------------

void* mat_store(const char* name, int kind, const double* src, int stride, int r0, int r1, int c0, int c1)
{
    // Bounds are inclusive: rows 2 to 4 make 3 rows, and r1 below r0 means none.
    const int rows = r1 >= r0 ? r1 - r0 + 1 : 0;
    const int cols = c1 >= c0 ? c1 - c0 + 1 : 0;
    if (kind != MAT_SYM && kind != MAT_SPARSE)
        kind = MAT_FULL;
    if (kind == MAT_SYM && rows != cols)
        kind = MAT_FULL;
    // Maps a position in the block to one in the source, whose rows are stride elements apart.
    auto at = [&](int i, int j) { return src[static_cast<std::size_t>(r0 + i) * stride + c0 + j]; };
    int nsparse = 0;
    if (kind == MAT_SPARSE) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                if (at(i, j) != 0.0 || std::isnan(at(i, j)))
                    ++nsparse;
        // Sparse storage is kept when it is strictly smaller than full storage, and a tie goes to
        // full. A 10 by 10 matrix stays sparse while its entries take less than 800 bytes.
        if (!(static_cast<std::size_t>(MAT_SPARSE_ENTRY) * nsparse < sizeof(double) * rows * cols)) {
            kind = MAT_FULL;
            nsparse = 0;
        }
    }
    const std::size_t bytes = sizeof(mat_hdr) + data_bytes(kind, rows, cols, nsparse);
    int oldkind = 0;
    void* p = nobj_find(name, mat_state.curns, &oldkind);
    // An object of the same kind, shape and entry count is overwritten where it is. In other cases
    // it is freed before src is read, so src must not point into the matrix being replaced.
    if (!(p && well_formed(p, oldkind) && oldkind == kind && hdr_of(p)->rows == rows && hdr_of(p)->cols == cols &&
          hdr_of(p)->nsparse == (kind == MAT_SPARSE ? nsparse : 0))) {
        if (p)
            nobj_free(p);
        p = nobj_new(name, mat_state.curns, kind, bytes);
        if (!p)
            return nullptr;
    }
    // Set for a reused object too, before the early return, so that an empty matrix still has a
    // valid header.
    mat_hdr* h = hdr_of(p);
    h->nsparse = kind == MAT_SPARSE ? nsparse : 0;
    h->rows = static_cast<std::int16_t>(rows);
    h->cols = static_cast<std::int16_t>(cols);
    if (rows == 0)
        return p;
    char* out = static_cast<char*>(p) + sizeof(mat_hdr);
    if (kind == MAT_FULL) {
        double* o = reinterpret_cast<double*>(out);
        // Copying row by row closes the gaps between cols and stride, so the stored rows are
        // contiguous.
        for (int i = 0; i < rows; ++i)
            std::memcpy(o + static_cast<std::size_t>(i) * cols, src + static_cast<std::size_t>(r0 + i) * stride + c0,
                        sizeof(double) * cols);
    } else if (kind == MAT_SYM) {
        double* o = reinterpret_cast<double*>(out);
        for (int i = 0; i < rows; ++i) {
            // Row i supplies i + 1 elements, up to the diagonal. The part of src above the
            // diagonal is not looked at.
            std::memcpy(o, src + static_cast<std::size_t>(r0 + i) * stride + c0, sizeof(double) * (i + 1));
            o += i + 1;
        }
    } else {
        // Row and then column order is what the early exit in mat_get relies on.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const double v = at(i, j);
                // This must skip exactly the elements that the counting loop left out, because the
                // payload was sized for that count.
                if (v == 0.0 && !std::isnan(v))
                    continue;
                const std::int16_t r = static_cast<std::int16_t>(i), c = static_cast<std::int16_t>(j);
                std::memcpy(out, &v, 8);
                std::memcpy(out + 8, &r, 2);
                std::memcpy(out + 10, &c, 2);
                out += MAT_SPARSE_ENTRY;
            }
    }
    return p;
}

void* mat_storerow(const char* name, const double* v, int c0, int c1)
{
    // With a single row the stride plays no part. c0 and c1 are inclusive positions in v.
    return mat_store(name, MAT_FULL, v, 1, 0, 0, c0, c1);
}

void* mat_storesym(const char* name, const double* work, int i0, int i1)
{
    // Takes the square block on the diagonal from i0 to i1, using the same bounds for rows and
    // columns.
    return mat_store(name, MAT_SYM, work, settings.matsize, i0, i1, i0, i1);
}

void* mat_storeblock(const char* name, int kind, const double* work, int r0, int r1, int c0, int c1)
{
    return mat_store(name, kind, work, settings.matsize, r0, r1, c0, c1);
}

void* mat_storefull(const char* name, const double* work, int rows, int cols)
{
    // rows and cols are counts here, not last positions as in mat_storeblock.
    return mat_store(name, MAT_FULL, work, settings.matsize, 0, rows - 1, 0, cols - 1);
}

void mat_copyout_stride(const mat_desc* d, double* buf, int stride)
{
    const int rows = d->rows, cols = d->cols;
    switch (d->kind) {
    case MAT_FULL:
        // Elements of buf between cols and stride are left as they were.
        for (int i = 0; i < rows; ++i)
            std::memcpy(buf + static_cast<std::size_t>(i) * stride, d->data + static_cast<std::size_t>(i) * cols,
                        sizeof(double) * cols);
        break;
    case MAT_SYM: {
        const double* s = d->data;
        // Each packed element goes to both of its places, so the result is a complete square. s
        // moves on by i + 1, the length of the row just read.
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j <= i; ++j) {
                buf[static_cast<std::size_t>(i) * stride + j] = s[j];
                buf[static_cast<std::size_t>(j) * stride + i] = s[j];
            }
            s += i + 1;
        }
        break;
    }
    default: {
        // Sparse storage leaves zeros out, so the area is cleared before the entries are put in.
        for (int i = 0; i < rows; ++i)
            std::memset(buf + static_cast<std::size_t>(i) * stride, 0, sizeof(double) * cols);
        const char* e = reinterpret_cast<const char*>(d->data);
        for (int k = 0; k < d->nsparse; ++k, e += MAT_SPARSE_ENTRY) {
            double v;
            std::int16_t r, c;
            std::memcpy(&v, e, 8);
            std::memcpy(&r, e + 8, 2);
            std::memcpy(&c, e + 10, 2);
            // well_formed checks the payload's size but not the positions inside it. An entry
            // outside the matrix would otherwise be written outside the block.
            if (r >= 0 && r < rows && c >= 0 && c < cols)
                buf[static_cast<std::size_t>(r) * stride + c] = v;
        }
        break;
    }
    }
}

// The stride equals the column count, so buf needs exactly rows * cols elements.
void mat_copyout(const mat_desc* d, double* buf) { mat_copyout_stride(d, buf, d->cols); }

bool mat_load_stride(const char* name, double* work, int stride)
{
    mat_desc d;
    // False means no size problem, not that something was loaded: for an absent matrix work is
    // left untouched. A caller that needs the matrix must check for it separately.
    if (!mat_open(name, &d))
        return false;
    // The stride bounds the rows as well as the columns, since work is taken to be square.
    if (d.rows > settings.matsize || d.cols > settings.matsize || d.rows > stride || d.cols > stride)
        return true;
    mat_copyout_stride(&d, work, stride);
    return false;
}

bool mat_load(const char* name, double* work) { return mat_load_stride(name, work, settings.matsize); }

bool mat_getvec(const char* name, double* buf)
{
    mat_desc d;
    // Just a full matrix has all its elements in plain row order. Symmetric and sparse ones are
    // refused with true, like an absent one.
    if (!mat_open(name, &d) || d.kind != MAT_FULL)
        return true;
    // The limit is on the number of elements, because buf is a vector: with matsize 400, 20 by 20
    // fits and 21 by 20 does not.
    if (static_cast<long>(d.rows) * d.cols > settings.matsize)
        return true;
    std::memcpy(buf, d.data, sizeof(double) * d.rows * d.cols);
    return false;
}

bool mat_swapsym(const char* name, double* work, int stride, int b, int c, double* scratch)
{
    mat_desc d;
    // b and c are the inclusive bounds of a diagonal block in work, and the stored matrix must
    // have just that order.
    const int n = c - b + 1;
    if (!mat_open(name, &d) || d.kind != MAT_SYM || d.rows != n || n > stride || n <= 0)
        return true;
    double* s = d.data;
    for (int i = 0; i < n; ++i) {
        // A three-way exchange per row: the stored row goes to scratch, the block's row to the
        // store, and scratch to the top left corner of work. scratch needs room for n doubles.
        std::memcpy(scratch, s, sizeof(double) * (i + 1));
        std::memcpy(s, work + static_cast<std::size_t>(b + i) * stride + b, sizeof(double) * (i + 1));
        // Writing row i cannot spoil a block row still to be read, since those start at row b + i
        // + 1 and b is not negative.
        std::memcpy(work + static_cast<std::size_t>(i) * stride, scratch, sizeof(double) * (i + 1));
        s += i + 1;
    }
    // The rows moved held just the lower triangle; this mirrors it so that work has the full
    // square.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            work[static_cast<std::size_t>(j) * stride + i] = work[static_cast<std::size_t>(i) * stride + j];
    return false;
}

void mat_sym1x1full(mat_desc* d)
{
    // A 1 by 1 matrix has the same single element in packed and full form, so changing the kind is
    // enough. Descriptor and stored object must change together.
    if (d->kind != MAT_SYM || d->rows != 1 || d->cols != 1 || !d->payload)
        return;
    d->kind = MAT_FULL;
    nobj_setlen(d->payload, MAT_FULL);
}

// ---- names and namespaces ------------------------------------------------------

int mat_ns(const char* tag)
{
    // The first letter of a tag gives the class. Other letters, such as the "R" that mat_return
    // uses, lead to a namespace counted from mac_localns, so the same tag means another matrix
    // once that value changes.
    switch (tag[0]) {
    case 'm': return MAT_NS_USER;
    case 'r': return MAT_NS_R;
    case 'e': return MAT_NS_E;
    default: return interp_state.mac_localns + 192;
    }
}

int mat_rowns_of(int ns)
{
    // Row names are kept under the matrix's own name in a separate namespace. The default case
    // ignores ns and works from the current mac_localns, as mat_ns does.
    switch (ns) {
    case MAT_NS_USER: return 10;
    case MAT_NS_R: return 23;
    case MAT_NS_E: return 28;
    default: return interp_state.mac_localns + 256;
    }
}

int mat_colns_of(int ns)
{
    switch (ns) {
    case MAT_NS_USER: return 11;
    case MAT_NS_R: return 24;
    case MAT_NS_E: return 29;
    default: return interp_state.mac_localns + 320;
    }
}

int mat_scalarns_of(int ns)
{
    // The namespace of scalars that belong to the same class. mat_dropname clears it along with
    // the matrix.
    switch (ns) {
    case MAT_NS_USER: return MAT_NS_SCALAR;
    case MAT_NS_R: return 20;
    case MAT_NS_E: return 25;
    default: return interp_state.mac_localns + 64;
    }
}

int mat_rowns(const char* tag) { return mat_rowns_of(mat_ns(tag)); }
int mat_colns(const char* tag) { return mat_colns_of(mat_ns(tag)); }

char* mat_tagname(char* buf, const char* name, char letter)
{
    // The letter takes one byte and the name up to 33 more, hence the 34-byte buffers in
    // mat_return.
    buf[0] = letter;
    lex_copyn(buf + 1, name, 33);
    return buf;
}

std::string mat_refname(const char* tag)
{
    // Gives the matrix as a user would write it: the tag "eb" becomes "e(b)" and "mA" becomes "A".
    const std::string name = tag + 1;
    switch (tag[0]) {
    case 'm': return name;
    case 'r': return "r(" + name + ")";
    case 'e': return "e(" + name + ")";
    default: return "return(" + name + ")";
    }
}

int mat_refnotfound(const char* tag) { return err_matnotfound(mat_refname(tag).c_str()); }

bool mat_rename(const char* oldname, const char* newname)
{
    void* p = nobj_lookup(oldname, mat_state.curns);
    // True means failure here: there was no matrix of the old name.
    if (!p)
        return true;
    // Must come before the free below, which would otherwise delete the object about to be
    // renamed. Just the object in the current namespace changes name; row and column names are not
    // followed.
    if (std::strcmp(oldname, newname) == 0)
        return false;
    // A second object of the new name would shadow one of the two.
    free_named(newname, mat_state.curns);
    nobj_rename(p, newname);
    return false;
}

void mat_drop(const char* name)
{
    // 10 and 11 are the row and column names of user matrices. A scalar of the same name goes as
    // well.
    for (int ns : {MAT_NS_USER, 10, 11, MAT_NS_SCALAR})
        free_named(name, ns);
    // Callers that work in another namespace must select it again after this call.
    mat_state.curns = MAT_NS_USER;
}

void mat_dropname(const char* name, int ns)
{
    // Clears the same four kinds of object as mat_drop, but for any class and without changing the
    // current namespace.
    free_named(name, ns);
    free_named(name, mat_rowns_of(ns));
    free_named(name, mat_colns_of(ns));
    free_named(name, mat_scalarns_of(ns));
}

void mat_droptag(const char* tag) { mat_dropname(tag + 1, mat_ns(tag)); }

void mat_replace(const char* target, const char* source)
{
    // Dropping the target would otherwise delete the source as well.
    if (std::strcmp(target, source) == 0)
        return;
    mat_drop(target);
    // The values and both sets of names move together under the new name. Nothing is reported if
    // the source is absent, and the target has been dropped by then.
    for (int ns : {MAT_NS_USER, 10, 11})
        if (void* p = nobj_lookup(source, ns))
            nobj_rename(p, target);
}

int mat_move(const char* newtag, const char* oldtag, bool replace)
{
    const char* newname = newtag + 1;
    const char* oldname = oldtag + 1;
    const int nns = mat_ns(newtag), ons = mat_ns(oldtag);
    if (nns == ons && std::strcmp(newname, oldname) == 0)
        return 0;
    // In the user class a scalar of the new name is removed even without replace.
    if (replace || nns == MAT_NS_USER)
        free_named(newname, mat_scalarns_of(nns));
    void* v = nobj_lookup(oldname, ons);
    void* r = nobj_lookup(oldname, mat_rowns_of(ons));
    void* c = nobj_lookup(oldname, mat_colns_of(ons));
    // A matrix has to come with both sets of names to be moved. If one of the three is absent,
    // what is left of the source is dropped, and the target too, before the error is returned.
    if (!v || !r || !c) {
        mat_dropname(newname, nns);
        mat_dropname(oldname, ons);
        return mat_refnotfound(oldtag);
    }
    // The target's objects go first so that no name exists twice.
    free_named(newname, nns);
    free_named(newname, mat_rowns_of(nns));
    free_named(newname, mat_colns_of(nns));
    // The payloads are not copied: the objects get a new name and, where needed, a new namespace.
    // From the user class to e(), row names go from 10 to 28 and column names from 11 to 29.
    const std::pair<void*, int> moves[] = {{v, nns}, {r, mat_rowns_of(nns)}, {c, mat_colns_of(nns)}};
    for (const auto& [p, ns] : moves) {
        nobj_rename(p, newname);
        if (nobj_typeof(p) != ns)
            nobj_settype(p, ns);
    }
    return 0;
}

int mat_new(mat_desc* d, const char* name, int kind, int rows, int cols)
{
    mat_state.curns = MAT_NS_USER;
    // Since the old matrix is dropped first, mat_create has nothing to reuse and the new matrix
    // starts with zeros.
    mat_drop(name);
    if (!mat_create(d, name, kind, rows, cols))
        return RC_NOMEM;
    if (int rc = mat_defstripes(name)) {
        mat_drop(name);
        // The descriptor would otherwise still point to the matrix just dropped.
        clear_desc(d);
        return rc;
    }
    // The descriptor is read again after the names have been written, because it points into the
    // store.
    mat_state.curns = MAT_NS_USER;
    mat_open(name, d);
    return 0;
}

int mat_checkname(const char* name, mat_desc* d)
{
    if (int rc = lex_chkname(name, true))
        return rc;
    // A null d asks for a check of the name alone. Otherwise the matrix is looked up in the
    // current namespace, which the caller must have set.
    if (d) {
        mat_open(name, d);
        if (d->rows == 0 || d->cols == 0)
            return err_matnotfound(name);
    }
    return 0;
}

int mat_parsename(char* buf, mat_desc* d)
{
    const char* t = tok_next(tok_delims_std);
    if (int rc = mat_checkname(t, d))
        return rc;
    // buf is written after the checks have passed, so on an error it keeps its old contents.
    lex_copyn(buf, t, 33);
    return 0;
}

int mat_checkdefname(const std::string& name)
{
    // An empty name is reported as a syntax error before the name rules are applied.
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    return lex_chkreserved(name.c_str());
}

bool mat_exists(const char* name)
{
    // A null or invalid name is simply not a matrix, so the answer is false rather than an error.
    if (!name || lex_chkname(name, false) != 0)
        return false;
    return nobj_lookup(name, MAT_NS_USER) != nullptr;
}

// ---- checks --------------------------------------------------------------------

int mat_errprefix(const char* prefix, int code)
{
    {
        // The inner block ends this guard before the second one is made for the message itself.
        out_classguard g(OUT_ERROR);
        out_reset();
        out_text(prefix);
        out_text(": ");
    }
    struct fresh_guard {
        // The old value is saved on construction and put back on return, after err_msg has run
        // with the flag off.
        bool saved = err_state.fresh_start;
        ~fresh_guard() { err_state.fresh_start = saved; }
    } fg;
    err_state.fresh_start = false;
    out_classguard g(OUT_ERROR);
    return err_msg(code);
}

int mat_nomissing(const mat_desc* d, bool lower, const char* text)
{
    // For a symmetric matrix the upper triangle mirrors the lower, so checking one of them is
    // enough.
    lower = lower || d->kind == MAT_SYM;
    bool miss = false;
    // Elements without an entry are zero and cannot be missing, so it is enough to scan the stored
    // entries. This also avoids a search per element through mat_get.
    if (d->kind == MAT_SPARSE) {
        const char* e = reinterpret_cast<const char*>(d->data);
        for (int k = 0; k < d->nsparse && !miss; ++k, e += MAT_SPARSE_ENTRY) {
            double v;
            std::int16_t r, c;
            std::memcpy(&v, e, 8);
            std::memcpy(&r, e + 8, 2);
            std::memcpy(&c, e + 10, 2);
            if ((!lower || c <= r) && ismiss(v))
                miss = true;
        }
    } else {
        // The break below leaves just the inner loop, and the test of miss ends the outer one. In
        // lower mode a 5 by 2 matrix has its later rows cut off at its 2 columns.
        for (int i = 0; i < d->rows && !miss; ++i)
            for (int j = 0; j < (lower ? std::min(i + 1, d->cols) : d->cols); ++j)
                if (ismiss(mat_get(d, i, j))) {
                    miss = true;
                    break;
                }
    }
    if (!miss)
        return 0;
    // A non-empty text, such as a matrix name, is printed in front of the message.
    if (text && *text)
        return mat_errprefix(text, RC_MATMISSING);
    return err_msg(RC_MATMISSING);
}

bool mat_issym_desc(const mat_desc* d)
{
    if (d->kind == MAT_SYM)
        return true;
    if (d->rows != d->cols)
        return false;
    for (int i = 1; i < d->rows; ++i)
        for (int j = 0; j < i; ++j) {
            const double a = mat_get(d, i, j), b = mat_get(d, j, i);
            // Equality comes first, so two identical missing values count as symmetric. If they
            // differ and one is missing, the answer is no.
            if (a == b)
                continue;
            if (ismiss(a) || ismiss(b))
                return false;
            // The tolerance is scaled by the two diagonal elements, with 1 standing in for a
            // missing one.
            double di = std::fabs(mat_get(d, i, i)), dj = std::fabs(mat_get(d, j, j));
            if (ismiss(mat_get(d, i, i)))
                di = 1;
            if (ismiss(mat_get(d, j, j)))
                dj = 1;
            const double diff = a - b;
            // The same as |diff| <= 1e-8 * sqrt(di * dj), without the root. Diagonals 4 and 9
            // allow a difference of about 6e-8.
            if (diff * diff <= 1e-16 * di * dj)
                continue;
            // With both diagonals non-zero the scaled test is final. If one is zero its tolerance
            // is zero too, so the next test decides instead.
            if (di != 0 && dj != 0)
                return false;
            // An absolute and a relative part together: for a = 100 the limit is about 1.01e-6.
            // The negated form rejects a NaN.
            if (!(std::fabs(diff) <= 1e-8 + 1e-8 * std::fabs(a)))
                return false;
        }
    return true;
}

bool mat_issym(const char* name, int ns)
{
    // The namespace remains set to ns after the call.
    mat_state.curns = ns;
    mat_desc d;
    if (!mat_open(name, &d))
        return false;
    return mat_issym_desc(&d);
}

bool mat_isdefined_eb(int ns, char letter)
{
    if (ns != MAT_NS_E)
        return false;
    // e(b) and e(V) are looked up in the estimation namespace, under "_b" and "VCE", not in the
    // namespace of other e() matrices.
    if (letter == 'b')
        return nobj_lookup("_b", MAT_NS_EST) != nullptr;
    if (letter == 'V')
        return nobj_lookup("VCE", MAT_NS_EST) != nullptr;
    return false;
}

// ---- work arrays ---------------------------------------------------------------

mat_work::~mat_work() { release(); }

void mat_work::release()
{
    if (p_)
        mem_free(p_);
    // Clearing the pointer makes a second release harmless, as when the destructor runs after an
    // explicit call.
    p_ = nullptr;
}

int mat_work::alloc(std::size_t n)
{
    // The old block goes first and its contents are not carried over.
    release();
    p_ = static_cast<double*>(mem_xalloc(n * sizeof(double)));
    if (!p_)
        return err_msg(RC_NOMEM_OS);
    return 0;
}

int mat_work::alloc()
{
    // Converted before squaring so that the product is not formed in int. A matsize of 400 gives
    // 160000 doubles, or 1280000 bytes.
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    return alloc(m * m);
}

// ---- the constraint copy into the estimation results ----------------------------

int mat_put_estobj(const char* objname, const char* source)
{
    mat_desc d;
    // The source must be a user matrix; mat_openns gives the message if it is not there.
    if (int rc = mat_openns(source, MAT_NS_USER, &d))
        return rc;
    if (int rc = mat_nomissing(&d, false, source))
        return rc;
    mat_desc b;
    // The current coefficients are needed to judge the width, so without "_b" in the estimation
    // namespace the call ends here.
    mat_state.curns = MAT_NS_EST;
    if (!mat_open("_b", &b))
        return err_msg(301);
    // The source has one column per coefficient and one more: 5 coefficients require 6 columns.
    if (d.cols != b.cols + 1)
        return err_msg(RC_CONFORMABILITY);
    // The copy goes through a matsize work array: a larger source is refused.
    if (d.rows > settings.matsize || d.cols > settings.matsize)
        return err_msg(908);
    // The array is released by its destructor on every return below.
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    // Source and copy live in different namespaces, so the current one is switched for the load
    // and again for the store. The size was checked above, so mat_load cannot refuse here. The
    // estimation namespace stays selected.
    mat_state.curns = MAT_NS_USER;
    mat_load(source, w.get());
    mat_state.curns = MAT_NS_EST;
    if (!mat_store(objname, MAT_FULL, w.get(), settings.matsize, 0, d.rows - 1, 0, d.cols - 1))
        return RC_NOMEM;
    return 0;
}

// ---- return matrix, ereturn matrix -----------------------------------------------------

int mat_return(int tag)
{
    // Tag 2 selects e(); other values select return().
    const bool e = tag == 2;
    const std::string newname = tok_next(tok_delims_std);
    if (int rc = lex_chkname(newname.c_str(), true))
        return rc;
    // These two names are refused for e(), where mat_isdefined_eb looks for them among the
    // estimation objects.
    if (e && (newname == "b" || newname == "V"))
        return err_msg(RC_SYNTAX);
    std::string old = tok_next(tok_delims_std);
    // The equals sign between the names is optional.
    if (old == "=")
        old = tok_next(tok_delims_std);
    if (int rc = lex_chkname(old.c_str(), true))
        return rc;
    bool copy = false;
    std::string t = tok_next(tok_delims_std);
    // After the comma each word must be the copy option, and repeating it changes nothing.
    // Anything else after the names is a syntax error.
    if (t == ",") {
        for (t = tok_next(tok_delims_std); !t.empty(); t = tok_next(tok_delims_std)) {
            if (!prs_isabbrev(t.c_str(), "copy", 4))
                return err_notallowed(("option " + t).c_str());
            copy = true;
        }
    } else if (!t.empty()) {
        return err_msg(RC_SYNTAX);
    }
    // Checked before the old result is dropped, so a wrong source name does not cost the user an
    // existing result.
    if (!mat_exists(old.c_str()))
        return err_notfound(old.c_str());
    if (e)
        res_e_drop(newname.c_str());
    else
        res_ret_drop(newname.c_str());
    char dest[34], src[34];
    // "R" is none of the letters that mat_ns lists, so it falls to the default there, the
    // namespace for return().
    mat_tagname(dest, newname.c_str(), e ? 'e' : 'R');
    mat_tagname(src, old.c_str(), 'm');
    // With copy the user's matrix stays. Without it the matrix is moved and no longer exists under
    // its old name.
    if (copy)
        return mat_copyname(dest, src, true);
    return mat_move(dest, src, true);
}
