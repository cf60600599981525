// The kinds of .gph file and the gphtype command.  Three kinds of file carry
// the extension: as-is files (a recorded stream), live files (text files of
// the graph programs, whose first line names their version) and the binary
// files of early releases.  The first bytes tell them apart.
//   gphtype [using] filename
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render_cmd.h"
#include "zanto/core/fileio.h"
#include "zanto/render/grec.h"
#include "zanto/net/netstream.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

constexpr const char LIVE_MAGIC[] = "ZantoFileTM:";
constexpr std::size_t LIVE_MAGICLEN = sizeof LIVE_MAGIC - 1;
constexpr int LIVE_LINEMAX = 80;  // characters of the header line read

// The leading decimal number of the text, as atoi reads it, held to the
// range of an int.
int leading_int(const char* text)
{
    const long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// The live header line: the magic, the version number, ":", the code number
// and ":".
void read_live_header(const char* line, gph_type& r)
{
    if (std::strncmp(line, LIVE_MAGIC, LIVE_MAGICLEN) != 0)
        return;
    const char* version = line + LIVE_MAGICLEN;
    const char* colon = std::strchr(version, ':');
    if (!colon)
        return;
    r.version = leading_int(version);
    const char* code = colon + 1;
    if (!std::strchr(code, ':')) {
        r.version = 0;
        return;
    }
    r.code = leading_int(code);
    r.type = GPH_LIVE;
}

}  // namespace

int grec_gphdetect(const char* path, gph_type& result)
{
    result = {};
    const int fd = fio_open(path, 0);
    if (fd < 0)
        return fd == -1 ? RC_BREAK : -fd;
    unsigned char head[4] = {};
    const long n = fio_read(fd, head, sizeof head);
    fio_close(fd);
    if (n < 4)
        return 612;
    if (head[0] == 0x81) {
        if (head[1] == GREC_HEADERMAGIC && (head[3] == 1 || head[3] == 2)) {
            const int v = head[2];
            if (v >= 1 && v <= 4) {
                result.type = GPH_OLD;
                result.version = v;
            } else if (v >= GREC_VERSION_OLD && v <= GREC_VERSION_GDI) {
                result.type = GPH_ASIS;
                result.version = v;
            }
        }
        return 0;
    }
    if (head[0] == static_cast<unsigned char>(LIVE_MAGIC[0]) && head[1] == static_cast<unsigned char>(LIVE_MAGIC[1])) {
        net_stream s;
        if (net_stream_open(s, path, NS_READ, true) != 0)
            return 601;
        char line[LIVE_LINEMAX + 1];
        const int got = net_stream_getline(s, line, sizeof line);
        net_stream_close(s);
        if (got <= 0)
            return 612;
        read_live_header(line, result);
    }
    return 0;
}

int cmd_gphtype(int)
{
    const char* first = tok_peek_nonblank();
    if (!*first)
        return err_msg(RC_SYNTAX);
    if (!(std::strncmp(first, "using", 5) == 0 && (first[5] == ' ' || first[5] == '\0')))
        tok_push("using");
    if (const int rc = prs_standard_plain(prs_required, prs_notallowed))
        return rc;
    if (!prs_cmd.using_name[0])
        return err_msg(RC_SYNTAX);
    gph_type t;
    if (const int rc = grec_gphdetect(prs_cmd.using_name, t))
        return rc;
    out_classguard guard(OUT_RESULT);
    char buf[96];
    switch (t.type) {
    case GPH_ASIS: std::snprintf(buf, sizeof buf, "graphtype=asis vernum=%d\n", t.version); break;
    case GPH_LIVE: std::snprintf(buf, sizeof buf, "graphtype=live vernum=%d codenum=%d\n", t.version, t.code); break;
    case GPH_OLD: std::snprintf(buf, sizeof buf, "graphtype=old vernum=%d\n", t.version); break;
    default: std::snprintf(buf, sizeof buf, "Unknown file type.\n"); break;
    }
    return out_text(buf);
}
