// append: the observations of a dataset file after those in memory.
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
    unsigned char* const base = ds_obsarea.xtraptr;
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    const std::uint32_t* const index = ds_obsarea.index + (first - 1);
    plat_parallel(k, std::size_t(1) << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j)
            if (!plan.store(u, recs + j * width, base + std::size_t(index[j]) * stride)) {
                fits.store(false, std::memory_order_relaxed);
                return;
            }
    });
    return fits.load();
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
    int rc = 0;
    // The using records a chunk at a time: the observations added, then
    // stored on worker threads; a chunk with a value that widens a master
    // variable goes record by record, as every record once did.
    mrg_bigchunks(u, std::size_t(16) << 20);
    append_plan plan(u);
    for (;;) {
        std::size_t k = 0;
        const unsigned char* recs = mrg_nextrecs(u, &rc, &k);
        if (!recs)
            break;
        const int first = ds_nobs() + 1;
        for (std::size_t j = 0; j < k && !rc; ++j)
            rc = mrg_addobs();
        if (rc)
            break;
        if (store_records(u, plan, recs, k, first))
            continue;
        for (std::size_t j = 0; j < k && !rc; ++j)
            rc = mrg_addusingobs(first + int(j), u, recs + j * u.width);
        if (rc)
            break;
        plan = append_plan(u);
    }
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
