// Temporary files, the instance claim and temporary object names.
#include <cstring>
#include <string>
#include <vector>

#include "zanto/fileio.h"
#include "zanto/lex.h"
#include "zanto/paths.h"
#include "zanto/platform.h"

paths_state_t paths_state;

namespace {

constexpr int TMP_MAXINSTANCE = 998;

// The marker of the current instance: kind "_", number 0.
std::string marker_name() {
    char buf[PATH_BUFSIZE];
    tmp_filename(buf, sizeof buf, '_', 0);
    return buf;
}

// Tries the directory dir (already ending in "/" or empty) for an instance.
bool claim_in(const std::string& dir) {
    if (dir.size() > static_cast<std::size_t>(TMP_DIRMAX)) return false;
    paths_state.tmpdir = dir;
    if (tmp_claiminstance()) return true;
    paths_state.tmpdir.clear();
    paths_state.instance = -1;
    return false;
}

// An environment value as a temporary directory: leading and trailing blanks
// removed, at most 497 characters, a final "/" added.
bool dir_from_env(const char* value, std::string& dir) {
    if (value == nullptr) return false;
    std::string d(lex_skipblanks(value));
    if (d.size() > 497) d.resize(497);
    while (!d.empty() && d.back() == ' ') d.pop_back();
    if (d.empty()) return false;
    if (d.back() != '/') d += '/';
    dir = d;
    return true;
}

// Absolute form of a temporary name when the temporary directory is empty.
void make_absolute(char* buf) {
    if (paths_state.tmpdir.empty()) fname_absolute(buf);
}

std::int32_t next_filenumber(std::int32_t n) { return n >= TMP_FILEMAX ? 1 : n + 1; }

}  // namespace

bool tmp_init() {
    paths_state.init_done = true;
    std::string dir;
    if (dir_from_env(plat_getenv("ZANTOTMP"), dir) && claim_in(dir)) return true;
    // The shared temporary directory: the files go into a subdirectory of
    // this user's alone, so that nobody else can plant or read them under
    // their predictable names.
    std::string shared;
    if (!dir_from_env(plat_getenv("TMPDIR"), shared)) shared = "/tmp/";
    const std::string mine = shared + "zanto-" + std::to_string(plat_getuid());
    if (mine.size() < static_cast<std::size_t>(TMP_DIRMAX) && plat_privatedir(mine.c_str()) == 0 &&
        claim_in(mine + "/"))
        return true;
    return claim_in("");
}

bool tmp_claiminstance() {
    for (int i = 0; i <= TMP_MAXINSTANCE; ++i) {
        paths_state.instance = i;
        if (tmp_markerexists()) continue;
        std::string m = marker_name();
        if (paths_state.tmpdir.empty()) {
            char buf[PATH_BUFSIZE];
            lex_copyn(buf, m.c_str(), sizeof buf);
            fname_absolute(buf);
            m = buf;
        }
        // Created exclusively, so two copies starting at once never share
        // an instance.
        const int fd = plat_open(m.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_EXCL);
        if (fd < 0) {
            if (plat_exists(m.c_str())) continue;   // another copy took it meanwhile
            paths_state.instance = -1;
            return false;
        }
        const bool written = plat_write(fd, "Z", 1) == 1;
        const bool closed = plat_close(fd) == 0;
        if (!written || !closed) {
            plat_unlink(m.c_str());
            paths_state.instance = -1;
            return false;
        }
        paths_state.marker = true;
        return true;
    }
    paths_state.instance = -1;
    return false;
}

bool tmp_markerexists() {
    char buf[PATH_BUFSIZE];
    tmp_filename(buf, sizeof buf, '_', 0);
    make_absolute(buf);
    const int fd = plat_open(buf, PLAT_RDONLY);
    if (fd < 0) return plat_stat(buf) != PLAT_NONE;   // present but unreadable still counts as taken
    plat_close(fd);
    return true;
}

void tmp_erasemarker() {
    if (!paths_state.marker) return;
    char buf[PATH_BUFSIZE];
    tmp_filename(buf, sizeof buf, '_', 0);
    make_absolute(buf);
    fio_erase(buf);
    paths_state.marker = false;
}

void tmp_exit() {
    tmp_rollback(0);
    for (int i = 0; i < FIO_DLSLOTS; ++i)
        if (fio_state.dlslot[i] >= 0) fio_close(fio_state.dlslot[i]);
    tmp_erasemarker();
}

void tmp_base34(std::uint32_t value, char* out) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwx";
    for (int i = 5; i >= 0; --i) {
        out[i] = digits[value % 34];
        value /= 34;
    }
    out[6] = '\0';
}

char* tmp_filename(char* buf, std::size_t size, char kind, std::uint32_t number) {
    // A name asked for before start-up chose the directory and claimed an
    // instance would collide with other copies: make the choice now.
    if (!paths_state.init_done && paths_state.instance < 0) tmp_init();
    char inst[7], num[7];
    tmp_base34(paths_state.instance < 0 ? 0u : static_cast<std::uint32_t>(paths_state.instance), inst);
    tmp_base34(number, num);
    std::string name = paths_state.tmpdir;
    name += "ZA";
    name += kind;
    name += inst + 4;
    name += num;
    name += ".tmp";
    lex_copyn(buf, name.c_str(), size);
    return buf;
}

char* tmp_newname(char* buf, std::size_t size) {
    paths_state.filecounter = next_filenumber(paths_state.filecounter);
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(paths_state.filecounter));
    make_absolute(name);
    lex_copyn(buf, name, size);
    return buf;
}

char* tmp_nameafter(char* buf, std::size_t size, std::int32_t n) {
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(next_filenumber(n)));
    make_absolute(name);
    lex_copyn(buf, name, size);
    return buf;
}

std::int32_t tmp_rollback(std::int32_t n) {
    if (n < 0 || n > TMP_FILEMAX) n = 0;
    std::int32_t k = n;
    // A counter of 0 has given no name yet: there is nothing to erase.
    while (paths_state.filecounter != 0 && k != paths_state.filecounter) {
        k = next_filenumber(k);
        char name[PATH_BUFSIZE];
        tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(k));
        make_absolute(name);
        if (plat_exists(name)) fio_erase(name);
    }
    paths_state.filecounter = n;
    return n;
}

namespace {

// The folder part of a path, with its final "/" ("" for a bare name).
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process id of a beside-temporary name, or 0 when the name is not one.
int beside_pid(const std::string& name) {
    static constexpr char head[] = ".ZAs";
    if (name.compare(0, 4, head) != 0 || name.size() < 11 || name.compare(name.size() - 4, 4, ".tmp") != 0) return 0;
    std::size_t p = 4;
    long pid = 0;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9' && pid < 100000000) pid = pid * 10 + (name[p++] - '0');
    if (p == 4 || p >= name.size() || name[p] != '_') return 0;
    for (++p; p < name.size() - 4; ++p)
        if (name[p] < '0' || name[p] > '9') return 0;
    return int(pid);
}

}  // namespace

std::string tmp_besidename(const std::string& target) {
    return folder_of(target) + ".ZAs" + std::to_string(plat_getpid()) + "_" + std::to_string(++paths_state.besidecounter) +
           ".tmp";
}

void tmp_cleanbeside(const std::string& target) {
    const std::string dir = folder_of(target);
    plat_dir* d = plat_opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    std::string name;
    plat_kind kind;
    std::vector<std::string> dead;
    const int me = plat_getpid();
    while (plat_readdir(d, name, kind)) {
        const int pid = beside_pid(name);
        // This process has no save under way: a name with its id is the
        // leftover of an earlier process that had the same id.
        if (pid != 0 && (pid == me || !plat_processalive(pid))) dead.push_back(dir + name);
    }
    plat_closedir(d);
    for (const std::string& f : dead)
        if (plat_lkind(f.c_str()) == PLAT_FILE) plat_unlink(f.c_str());
}

void tmp_newvarname(char* out) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uint32_t v = static_cast<std::uint32_t>(paths_state.namecounter);
    out[0] = '_';
    out[1] = '_';
    for (int i = 7; i >= 2; --i) {
        out[i] = digits[v % 36];
        v /= 36;
    }
    out[8] = '\0';
    paths_state.namecounter = paths_state.namecounter + 1 >= TMP_NAMELIMIT ? 0 : paths_state.namecounter + 1;
}

bool tmp_isnamesince(const char* name, std::int32_t n) {
    if (name == nullptr || name[0] != '_' || name[1] != '_') return false;
    std::int64_t v = 0;
    for (int i = 2; i < 8; ++i) {
        const char c = name[i];
        if (c == '\0') return false;
        v = v * 36 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    const std::int64_t cur = paths_state.namecounter;
    if (cur >= n) return v >= n && v < cur;
    return v < cur || (v >= n && v < TMP_NAMELIMIT);
}
