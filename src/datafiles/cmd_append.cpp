// append: the observations of a dataset file after those in memory.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/workers.h"
#include "zanto/platform/platform.h"
#include "mrg_using.h"

constexpr prs_spec append_syntax{.varlist = prs_notallowed,
                                 .if_clause = prs_notallowed,
                                 .in_range = prs_notallowed,
                                 .using_file = prs_required,
                                 .options = prs_allowed};

namespace {

// Sets "(e)" to 0 from observation `from` on.
void esample_zero(int from)
{
    const int e = var_findlast("(e)");
    if (!e)
        return;
    for (int i = from; i <= ds_nobs(); ++i)
        ds_putnum(e, i, 0);
}

// How a using record becomes a master record, as mrg_addusingobs makes it:
// the record of every master variable's missing value (or empty text), then
// each using cell decoded and stored in its master variable.  Made again
// after a cell widens a master variable.
struct append_plan {
    std::vector<unsigned char> blank;  // the record of missing values
    struct cell {
        int uv, ut, mt;
        std::size_t moff, uoff;
        double lo, hi;  // the range of an integer master type (else none)
    };
    std::vector<cell> cells;

    explicit append_plan(const mrg_using& u)
    {
        const int nvar = ds_nvar();
        blank.assign(std::size_t(ds_usedwidth()), 0);
        for (int m = 1; m <= nvar; ++m)
            if (!ds_isstrtype(var_type(m)))
                ds_storenum(var_type(m), blank.data() + ds_vartab.mapi[m - 1], DS_MISSING);
        for (std::size_t v = 0; v < u.map.size(); ++v) {
            const int mv = u.map[v];
            if (!mv)
                continue;
            const int mt = var_type(mv);
            cell c{int(v) + 1, u.types[v], mt, std::size_t(ds_vartab.mapi[mv - 1]), std::size_t(u.offs[v]), 0, -1};
            if (mt == DS_BYTE || mt == DS_INT || mt == DS_LONG) {
                c.lo = mt == DS_BYTE ? DS_BYTE_MIN : mt == DS_INT ? DS_INT_MIN : DS_LONG_MIN;
                c.hi = mt == DS_BYTE ? DS_BYTE_MAX : mt == DS_INT ? DS_INT_MAX : DS_LONG_MAX;
            }
            cells.push_back(c);
        }
    }

    // Stores using record rec into master record dst; false (dst then half
    // written) when a value needs a wider master type, which only
    // mrg_storecell may give.
    bool store(const mrg_using& u, const unsigned char* rec, unsigned char* dst) const
    {
        std::memcpy(dst, blank.data(), blank.size());
        for (const cell& c : cells) {
            if (ds_isstrtype(c.mt)) {
                const std::size_t k = ds_isstrtype(c.ut) ? std::size_t(std::min(c.ut, c.mt)) : 0;
                const auto* src = reinterpret_cast<const char*>(rec + c.uoff);
                const std::size_t n = strnlen(src, k);
                std::memcpy(dst + c.moff, src, n);
                std::memset(dst + c.moff + n, 0, std::size_t(c.mt) - n);
                continue;
            }
            const double v = mrg_value(u, c.uv, rec);
            if (v < DS_MISSING && c.lo <= c.hi && !(v >= c.lo && v <= c.hi))
                return false;
            ds_storenum(c.mt, dst + c.moff, v);
        }
        return true;
    }
};

// Observations first.. first + k - 1 from the k using records at recs, on
// worker threads, each over its own records; false when a value needs a
// wider master type (the records are then to be written again).
bool store_records(const mrg_using& u, const append_plan& plan, const unsigned char* recs, std::size_t k, int first)
{
    std::atomic<bool> fits{true};
    const std::size_t width = u.width;
    plat_parallel(k, std::size_t(1) << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j)
            if (!plan.store(u, recs + j * width, dta_detail::dta_recordat(first + int(j)))) {
                fits.store(false, std::memory_order_relaxed);
                return;
            }
    });
    return fits.load();
}

// Reads n bytes of the using file at position at: false when the read fails
// or comes back short.
bool read_at(const mrg_using& u, unsigned char* p, std::size_t n, std::int64_t at)
{
    auto* const pread = u.in.pread != nullptr              ? u.in.pread
                        : dta_detail::dta_pread != nullptr ? dta_detail::dta_pread
                                                           : plat_pread;
    return pread(u.fd, p, n, at) == long(n);
}

// Observations first.. first + k - 1 from the k using records that begin at
// file position `at`, read and stored on worker threads: each reads its own
// runs of records with positional reads into a buffer that stays in the
// cache and stores them from there, so that the records cross memory once.
// 1 when every value fitted, 0 when one needs a wider master type (the
// records are then to be written again), -1 when a read failed or came back
// short.
int read_store_records(const mrg_using& u, const append_plan& plan, std::int64_t at, std::size_t k, int first)
{
    std::atomic<int> result{1};
    const std::size_t width = u.width;
    const std::size_t run = std::max<std::size_t>(dta_detail::dta_readchunk / width, 1);
    const std::size_t grain = std::max<std::size_t>(dta_detail::dta_ioblock / width, 2);
    plat_parallel(k, grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e && result.load(std::memory_order_relaxed) == 1;) {
            const std::size_t n = std::min(run, e - i);
            unsigned char* const recs = dta_detail::dta_bouncebuffer(n * width);
            if (!read_at(u, recs, n * width, at + std::int64_t(i) * std::int64_t(width))) {
                result.store(-1, std::memory_order_relaxed);
                return;
            }
            mrg_swaprecs(u, recs, n);
            for (std::size_t j = 0; j < n; ++j)
                if (!plan.store(u, recs + j * width, dta_detail::dta_recordat(first + int(i + j)))) {
                    int fitted = 1;
                    result.compare_exchange_strong(fitted, 0, std::memory_order_relaxed);
                    return;
                }
            i += n;
        }
    });
    return result.load();
}

// Adds k observations at the end: 0 or a code (printed).
int add_observations(std::size_t k)
{
    int rc = 0;
    for (std::size_t j = 0; j < k && !rc; ++j)
        rc = mrg_addobs();
    return rc;
}

// The using records of a regular file, read at their positions from `at` a
// chunk at a time: the observations added, then read and stored on worker
// threads; a chunk with a value that widens a master variable is read again
// and goes record by record, as every record once did.  0 or a code.
int append_positional(mrg_using& u, append_plan& plan, std::int64_t at)
{
    const std::size_t nobs = std::size_t(u.h.nobs);
    std::vector<unsigned char> buf;
    for (std::size_t done = 0; done < nobs;) {
        const std::size_t k = std::min(u.chunk, nobs - done);
        const std::int64_t from = at + std::int64_t(done) * std::int64_t(u.width);
        const int first = ds_nobs() + 1;
        if (int rc = add_observations(k))
            return rc;
        const int stored = read_store_records(u, plan, from, k, first);
        if (stored < 0)
            return dta_detail::corrupt();
        if (stored == 0) {
            buf.resize(k * u.width);
            if (!read_at(u, buf.data(), buf.size(), from))
                return dta_detail::corrupt();
            mrg_swaprecs(u, buf.data(), k);
            for (std::size_t j = 0; j < k; ++j)
                if (int rc = mrg_addusingobs(first + int(j), u, buf.data() + j * u.width))
                    return rc;
            plan = append_plan(u);
        }
        done += k;
    }
    return mrg_skiprecs(u, at) ? 0 : dta_detail::corrupt();
}

// The using records in order from any source (a pipe or device), a chunk
// at a time: the observations added, then stored on worker threads; a
// chunk with a value that widens a master variable goes record by record.
// 0 or a code.
int append_inorder(mrg_using& u, append_plan& plan)
{
    int rc = 0;
    for (;;) {
        std::size_t k = 0;
        const unsigned char* recs = mrg_nextrecs(u, &rc, &k);
        if (!recs)
            return rc;
        const int first = ds_nobs() + 1;
        if ((rc = add_observations(k)))
            return rc;
        if (store_records(u, plan, recs, k, first))
            continue;
        for (std::size_t j = 0; j < k; ++j)
            if ((rc = mrg_addusingobs(first + int(j), u, recs + j * u.width)))
                return rc;
        plan = append_plan(u);
    }
}

}  // namespace

int cmd_append(int)
{
    tok_stateguard guard;
    prs_spec_reset();
    if (int rc = prs_standard(append_syntax))
        return rc;
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    const bool notes = prs_opt_onoff("notes", 4, 1) != 0;
    char keep[1024] = {};
    prs_opt_string("keep", 4, keep, sizeof keep);
    if (int rc = prs_opt_check())
        return rc;
    if (ds_nvar() == 0)
        return err_msg(3);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);

    mrg_using u;
    u.notes = notes;
    const int nobs0 = ds_nobs();
    if (int rc = mrg_openusing(u, keep)) {
        mrg_undo(u, nobs0);
        return rc;
    }
    const bool eadded = var_findlast("(e)") > u.mnvar;
    // The using records a chunk at a time, at their positions in a regular
    // file, else in order.
    mrg_bigchunks(u, std::size_t(16) << 20);
    append_plan plan(u);
    const std::int64_t at = mrg_recordsat(u);
    int rc = at >= 0 ? append_positional(u, plan, at) : append_inorder(u, plan);
    if (!rc && labels)
        rc = mrg_readlabels(u);
    if (rc) {
        mrg_undo(u, nobs0);
        return rc;
    }
    esample_zero(eadded ? 1 : nobs0 + 1);
    ds_obsarea.nvar_committed = ds_nvar();
    ds_obsarea.changed = true;
    ds_vartab.srt[0] = 0;
    ds_charmerge(false, notes);
    return 0;
}
