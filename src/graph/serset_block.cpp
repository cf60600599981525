// Serset blocks: the form in which graph files carry sersets.  A byte-order
// byte (2 for a little-endian writer), the two counts, the variables'
// descriptions and the records laid out as in the serset's file.  A block
// from a big-endian writer has every number reversed; strings are bytes.
//
// A block comes from a file the user names, so every count is checked
// before anything depends on it and nothing is allocated from the counts:
// records are read one at a time into the new serset.
#include <bit>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"

namespace {

constexpr std::uint8_t kLittleEndian = 2;

bool put(const ser_stream& s, const void* p, long n) { return n == 0 || !s.write(s.ctx, p, n); }

// 0, -1 on a read error, 1 on a short read.
int get(const ser_stream& s, void* p, long n)
{
    if (n == 0)
        return 0;
    const long r = s.read(s.ctx, p, n);
    if (r < 0)
        return -1;
    return r < n ? 1 : 0;
}

int corrupt(const char* detail)
{
    out_classguard g;
    out_err(std::string("file invalid or corrupted") + detail + "\n");
    return 691;
}

int read_failed(int how) { return how < 0 ? err_msg(691) : corrupt(", too few bytes returned on file read"); }

void swap_field(unsigned char* p, int type)
{
    const int w = ds_typewidth(type);
    if (type > 245 && w > 1)
        fio_byteswap(p, w);
}

}  // namespace

int ser_blockwrite(const ser_stream& s)
{
    ser_state_t& st = ser_state;
    if (!st.inuse)
        return -1;
    const ser_set& h = st.hdr;
    // This system is little-endian: it always writes 2 and its own order.
    static_assert(std::endian::native == std::endian::little);
    const int nv = h.nv;
    bool ok = put(s, &kLittleEndian, 1) && put(s, &h.nv, 4) && put(s, &h.no, 4) && put(s, h.type, nv);
    for (int v = 0; ok && v < nv; ++v)
        ok = put(s, h.name[v], SER_NAMELEN);
    for (int v = 0; ok && v < nv; ++v)
        ok = put(s, h.fmt[v], SER_FMTLEN);
    ok = ok && put(s, h.min, 8L * nv) && put(s, h.max, 8L * nv);
    for (int i = 0; ok && i < h.no; ++i) {
        const unsigned char* r = ser_record(i);
        if (!r) {
            const int rc = ser_takeerror();
            return ser_ioerrmsg(rc ? rc : RC_IOREAD);
        }
        ok = put(s, r, st.lrecl);
    }
    return ok ? 0 : err_msg(691);
}

int ser_blockread(const ser_stream& s)
{
    ser_state_t& st = ser_state;
    const int prev = ser_curid();
    if (int rc = ser_reset())
        return ser_ioerrmsg(rc);
    ser_set& h = st.hdr;
    std::uint8_t order = 0;
    std::int32_t nv = 0, no = 0;
    if (int how = get(s, &order, 1); how)
        return read_failed(how);
    if (int how = get(s, &nv, 4); how)
        return read_failed(how);
    if (int how = get(s, &no, 4); how)
        return read_failed(how);
    const bool swap = order != kLittleEndian;
    if (swap) {
        fio_byteswap(&nv, 4);
        fio_byteswap(&no, 4);
    }
    if (nv < 0 || nv > SER_MAXVARS || no < 0)
        return corrupt("");
    h.nv = nv;
    if (int how = get(s, h.type, nv); how)
        return read_failed(how);
    int lrecl = 0;
    for (int v = 0; v < nv; ++v) {
        const int t = h.type[v];
        if (!((t >= 1 && t <= DS_STRMAX) || (t >= DS_BYTE && t <= DS_DOUBLE)))
            return corrupt("");
        lrecl += ds_typewidth(t);
    }
    if (lrecl > SER_MAXLRECL)
        return corrupt("");
    for (int v = 0; v < nv; ++v) {
        if (int how = get(s, h.name[v], SER_NAMELEN); how)
            return read_failed(how);
        h.name[v][SER_NAMELEN - 1] = '\0';
    }
    for (int v = 0; v < nv; ++v) {
        if (int how = get(s, h.fmt[v], SER_FMTLEN); how)
            return read_failed(how);
        h.fmt[v][SER_FMTLEN - 1] = '\0';
    }
    if (int how = get(s, h.min, 8L * nv); how)
        return read_failed(how);
    if (int how = get(s, h.max, 8L * nv); how)
        return read_failed(how);
    if (swap)
        for (int v = 0; v < nv; ++v) {
            fio_byteswap(&h.min[v], 8);
            fio_byteswap(&h.max[v], 8);
        }
    h.no = 0;
    if (int rc = ser_new()) {
        ser_select(prev);  // the one current before stays current
        return rc;
    }
    for (std::int32_t i = 0; i < no; ++i) {
        unsigned char* r = ser_append();
        if (!r) {
            const int rc = ser_takeerror();
            ser_dropcur();
            return ser_ioerrmsg(rc ? rc : RC_IOWRITE);
        }
        if (int how = get(s, r, st.lrecl); how) {
            ser_dropcur();
            return read_failed(how);
        }
        if (swap)
            for (int v = 0; v < nv; ++v)
                swap_field(r + st.offset[v], h.type[v]);
    }
    ser_setr();
    return 0;
}
