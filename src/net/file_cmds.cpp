// The file commands of the network: `copy` (also `cp`), whose source may be
// a URL, `mkdir` and `rmdir`.  They read their arguments as the net commands
// do.  A copy is written beside its destination and renamed into place, so a
// copy that fails half way leaves the destination as it was.
#include <string>

#include "pkg_common.h"
#include "zanto/core/fileio.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

using namespace pkg;

namespace {

std::string restofline()
{
    const char* rest = tok_rest();
    return rest ? rest : "";
}

// A file-name argument: the next word, checked as the net commands check it.
int filearg(net_args& a, std::string& out)
{
    const std::string w = a.word();
    if (w.empty() || w == ",")
        return syntax();
    return net_checkname(w, out);
}

// Copies from (a local file) onto to: appended, or written beside the target
// and renamed over it.  0 or a code (message printed).
int copyonto(const std::string& from, const std::string& to, bool replace, bool append)
{
    if (append)
        return fio_copy(from.c_str(), to.c_str(), FIO_APPEND);
    std::string target;
    plat_kind kind = PLAT_NONE;
    if (int rc = fio_writetarget(to.c_str(), replace ? FIO_REPLACE : 0, target, kind))
        return rc;
    if (kind == PLAT_OTHER)  // a device or FIFO takes the bytes as they come
        return fio_copy(from.c_str(), target.c_str(), FIO_WRITE | FIO_REPLACE);
    return placefile(from, target);
}

}  // namespace

int cmd_cp(int)
{
    net_args a;
    a.text = restofline();
    std::string source, destination;
    if (int rc = filearg(a, source))
        return rc;
    if (int rc = filearg(a, destination))
        return rc;
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    const bool replace = prs_opt_onoff("replace", 7, 0) != 0;
    const bool append = prs_opt_onoff("append", 6, 0) != 0;
    prs_opt_onoff("public", 3, 0);
    const bool text = prs_opt_onoff("text", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Files are never written over the Internet: the file layer's refusal,
    // before the source is fetched.
    if (fio_isurl(destination.c_str()))
        return err_msg(633);
    if (!replace && !append && plat_stat(destination.c_str()) != PLAT_NONE)
        return err_file(602, destination.c_str());
    // A missing local source is named as such (the copy below writes beside
    // the destination quietly and would name the destination).
    if (!text && !fio_isurl(source.c_str()) && plat_stat(source.c_str()) == PLAT_NONE)
        return err_file(601, source.c_str());
    std::string from = source;
    char temp[PATH_BUFSIZE] = {};
    if (text || fio_isurl(source.c_str())) {
        tmp_newname(temp, sizeof temp);
        const int rc = text ? copytextfile(source.c_str(), temp, true) : fio_download(source.c_str(), temp, 0);
        if (rc) {
            fio_erase(temp);
            return rc;
        }
        from = temp;
    }
    const int rc = copyonto(from, destination, replace, append);
    if (temp[0])
        fio_erase(temp);
    return rc;
}

int cmd_mkdir(int)
{
    net_args a;
    a.text = restofline();
    std::string name;
    if (int rc = filearg(a, name))
        return rc;
    net_optscope scope;
    if (int rc = net_optbegin(a, scope))
        return rc;
    const bool pub = prs_opt_onoff("public", 3, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (fio_mkdir(name.c_str(), pub) != 0) {
        out_errline("could not create directory " + name + "\n");
        return 693;
    }
    return 0;
}

int cmd_rmdir(int)
{
    net_args a;
    a.text = restofline();
    std::string name;
    if (int rc = filearg(a, name))
        return rc;
    if (!a.atend())
        return syntax();
    if (fio_rmdir(name.c_str()) != 0) {
        out_errline("could not remove directory " + name + "\n");
        return 693;
    }
    return 0;
}
