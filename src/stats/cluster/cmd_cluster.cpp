// `_cluster`: the one built-in command through which the cluster programs
// of the command language reach the engines.  It reads the standard syntax,
// the measure option and one method option and hands over to the engine;
// results come back only as new variables (and, for partitions, as the
// centres written into the last k observations).  Also the helpers the
// engines share: the selected observations, the varlist's values, name
// options and result variables.
#include <cstring>
#include <new>

#include "cluster_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

constexpr prs_spec cluster_run_syntax{.options = prs_allowed};

int clus_error(const char* text)
{
    err_print(text);
    return RC_SYNTAX;
}

int clus_required(const char* name) { return clus_error((std::string(name) + "() option required").c_str()); }

std::string clus_nameopt(const char* name, int min)
{
    char buf[40];
    prs_opt_words(name, min, buf, 33, 1);
    return buf;
}

int clus_nameopts(const char* const* options, int count, std::string* names)
{
    for (int i = 0; i < count; ++i) {
        names[i] = clus_nameopt(options[i], static_cast<int>(std::strlen(options[i])));
        if (names[i].empty())
            return clus_required(options[i]);
    }
    return prs_opt_check();
}

int clus_newvar(const std::string& name, int type, int* var)
{
    if (int rc = var_add(name.c_str(), type))
        return rc;
    *var = ds_nvar();
    return 0;
}

void clus_setmissing(int v)
{
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putnum(v, i, DS_MISSING);
}

int clus_selected(std::vector<int>& obs)
{
    obs.clear();
    prs_ifahead ahead;  // the `if` test evaluated ahead (the loop writes no data)
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_ifobs(i))
            obs.push_back(i);
    }
    return 0;
}

std::vector<int> clus_varlist()
{
    std::vector<int> v(static_cast<std::size_t>(prs_cmd.vl_count));
    for (int k = 0; k < prs_cmd.vl_count; ++k)
        v[static_cast<std::size_t>(k)] = prs_vl_var(k);
    return v;
}

int clus_loadvalues(const std::vector<int>& obs, clus_values& out)
{
    const std::vector<int> vars = clus_varlist();
    const int p = static_cast<int>(vars.size());
    out.p = p;
    out.x.assign(obs.size() * std::size_t(p), 0.0);
    double* dst = out.x.data();
    for (int i : obs) {
        if (int rc = brk_poll())
            return rc;
        for (int v : vars)
            *dst++ = ds_getnum(v, i);
    }
    return 0;
}

namespace {

// The name option of `generate()` of computemeasures and the rest of its
// options, then the engine.
int run_computemeasures(int code, double power)
{
    const int j0 = prs_opt_int("compare", 7, 0);
    const std::string gen = clus_nameopt("generate", 3);
    if (j0 == 0 || gen.empty())
        return err_msg(RC_SYNTAX);
    // The comparison observation is read wherever it lies: refuse one
    // outside the dataset before anything is read.
    if (j0 < 1 || j0 > ds_nobs())
        return clus_error("compare() must be an observation number from 1 to _N");
    const bool propvars = prs_opt_onoff("propvars", 5, 0) != 0;
    const bool propcompares = prs_opt_onoff("propcompares", 5, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    int resvar = 0;
    if (int rc = clus_newvar(gen, DS_DOUBLE, &resvar))
        return rc;
    if (int rc = clus_compmeasures(resvar, j0, code, power, propcompares, propvars))
        return rc;
    var_changedsince(resvar);
    return 0;
}

int cluster_run()
{
    if (int rc = prs_standard(cluster_run_syntax))
        return rc;
    if (int rc = brk_poll())
        return rc;
    int code = 0;
    double power = 0;
    if (int rc = clus_parsemeasure(&code, &power))
        return rc;

    const int k = prs_opt_int("kmeans", 6, 0);
    if (k != 0)
        return clus_kmeans(k, code, power);
    if (prs_opt_onoff("single", 6, 0)) {
        if (prs_opt_onoff("forcelinkclus", 13, 0))
            return clus_hier(code, power, CLUS_SINGLE);
        return clus_slink(code, power);
    }
    static constexpr struct {
        const char* word;
        int method;
    } kMethods[] = {{"complete", CLUS_COMPLETE}, {"average", CLUS_AVERAGE},   {"median", CLUS_MEDIAN},
                    {"waverage", CLUS_WAVERAGE}, {"centroid", CLUS_CENTROID}, {"wards", CLUS_WARDS}};
    for (const auto& m : kMethods)
        if (prs_opt_onoff(m.word, static_cast<int>(std::strlen(m.word)), 0))
            return clus_hier(code, power, m.method);
    if (prs_opt_onoff("computemeasures", 11, 0))
        return run_computemeasures(code, power);
    return clus_error("missing a valid cluster method option");
}

}  // namespace

int cmd__cluster(int)
{
    int rc = 0;
    try {
        rc = cluster_run();
    } catch (const std::bad_alloc&) {
        rc = err_msg(RC_NOMEM_OS);
    }
    return rc ? rc : break_rc;
}
