// Temporary files, the instance claim and temporary object names.
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/core/paths.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/plat_listen.h"
#include "zanto/platform/platform.h"

paths_state_t paths_state;

namespace {

constexpr int TMP_MAXINSTANCE = 998;

// This copy's private folder inside the shared one: "ZA_", the instance's two
// digits, "-" and six random characters.
constexpr std::size_t SESSION_NAMELEN = 12;

// An environment value as a temporary directory: leading and trailing blanks
// removed, at most 497 characters, a final "/" added.
bool dir_from_env(const char* value, std::string& dir)
{
    if (value == nullptr)
        return false;
    std::string d(lex_skipblanks(value));
    if (d.size() > 497)
        d.resize(497);
    while (!d.empty() && d.back() == ' ')
        d.pop_back();
    if (d.empty())
        return false;
    if (d.back() != '/')
        d += '/';
    // Made absolute once: the folders are found again at exit whatever `cd`
    // did meanwhile.
    if (d.front() != '/') {
        std::string here;
        if (!plat_getcwd(here) || here.empty())
            return false;
        d = here + (here.back() == '/' ? "" : "/") + d;
    }
    dir = d;
    return true;
}

// Absolute form of a temporary name when the temporary directory is empty.
void make_absolute(char* buf)
{
    if (paths_state.tmpdir.empty())
        fname_absolute(buf);
}

std::int32_t next_filenumber(std::int32_t n) { return n >= TMP_FILEMAX ? 1 : n + 1; }

// The folder of the instance markers.
const std::string& marker_dir() { return paths_state.claimdir.empty() ? paths_state.tmpdir : paths_state.claimdir; }

// The two base-34 digits of the current instance.
std::string instance_digits()
{
    char inst[7];
    tmp_base34(paths_state.instance < 0 ? 0u : std::uint32_t(paths_state.instance), inst);
    return inst + 4;
}

// The current instance's marker, by its name alone.
std::string marker_name() { return "ZA_" + instance_digits() + "000000.tmp"; }

// True for the name of a private folder of the current instance number.
bool is_session_name(const std::string& name)
{
    return name.size() == SESSION_NAMELEN && name.compare(0, 3, "ZA_") == 0 &&
           name.compare(3, 2, instance_digits()) == 0 && name[5] == '-';
}

// Makes this copy's private folder in the shared one, under a name no one
// can know in advance, checks it on its descriptor (this user's alone) and
// keeps that descriptor for the session: every temporary in it is made,
// opened, renamed and removed through it.
bool open_session(plat_heldir* shared)
{
    std::string name;
    plat_held session = plat_heldclaim(shared, ("ZA_" + instance_digits() + "-").c_str(), name);
    if (!session)
        return false;
    paths_state.claimdir = paths_state.tmpdir;
    paths_state.tmpdir += name + "/";
    plat_heldprivate_set(paths_state.tmpdir, std::move(session));
    plat_heldshared_set(paths_state.claimdir, plat_helddup(shared));
    return true;
}

// Tries the directory dir (absolute, ending in "/") for an instance, and
// makes this copy's private folder there.  Only a folder where no other
// user can rename what this user puts in it will do (this user's own, or a
// sticky one such as /tmp): there the private folder keeps its name, so
// that the paths of the temporaries handed out keep naming it.
bool claim_in(const std::string& dir)
{
    if (dir.size() + SESSION_NAMELEN + 1 > static_cast<std::size_t>(TMP_DIRMAX) || dir.front() != '/')
        return false;
    const plat_held shared = plat_holddir(dir.c_str(), PLAT_HOLD_PARENT);
    if (!shared)
        return false;
    paths_state.claimdir.clear();
    paths_state.tmpdir = dir;
    if (tmp_claiminstance()) {
        if (open_session(shared.get()))
            return true;
        tmp_erasemarker();
    }
    paths_state.tmpdir.clear();
    paths_state.claimdir.clear();
    paths_state.instance = -1;
    return false;
}

// The head of the names of this user's own folders in the shared temporary
// folder: "zanto-<uid>-"; the process id, "-" and six random characters
// follow, so that the folders of copies that have ended are known by name.
std::string own_head() { return "zanto-" + std::to_string(plat_getuid()) + "-"; }

// The process id in the name of such a folder; 0 when the name is not one.
int own_pid(const std::string& name)
{
    const std::string head = own_head();
    if (name.compare(0, head.size(), head) != 0)
        return 0;
    std::size_t p = head.size();
    long pid = 0;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[p++] - '0');
    return p > head.size() && name.size() == p + 7 && name[p] == '-' ? int(pid) : 0;
}

// Removes this user's own folders that copies which have ended without
// their exit steps left in the shared folder: each is entered only when it
// is no link and is this user's alone, and its private folders go first.
void sweep_own(plat_heldir* parent)
{
    for (const std::string& name : plat_heldnames(parent)) {
        const int pid = own_pid(name);
        if (pid == 0 || pid == plat_getpid() || plat_pidalive(pid))
            continue;
        if (const plat_held own = plat_heldsub(parent, name.c_str()))
            for (const std::string& inner : plat_heldnames(own.get()))
                if (plat_heldkind(own.get(), inner.c_str()) == PLAT_DIR)
                    plat_heldrmprivate(own.get(), inner.c_str());
        plat_heldrmprivate(parent, name.c_str());
    }
}

// Makes a folder of this copy's alone in the shared folder under a name no
// one can know in advance, and claims the instance inside it: nothing
// another user can make in the shared folder stands in the way.
bool claim_own(const std::string& shared)
{
    if (shared.size() + own_head().size() + 16 + 1 + SESSION_NAMELEN + 1 > static_cast<std::size_t>(TMP_DIRMAX))
        return false;
    const plat_held parent = plat_holddir(shared.c_str(), PLAT_HOLD_PARENT);
    if (!parent)
        return false;
    sweep_own(parent.get());
    std::string name;
    if (!plat_heldclaim(parent.get(), (own_head() + std::to_string(plat_getpid()) + "-").c_str(), name))
        return false;
    if (claim_in(shared + name + "/")) {
        paths_state.ownparent = shared;
        paths_state.ownfolder = name;
        return true;
    }
    plat_heldrmprivate(parent.get(), name.c_str());
    return false;
}

}  // namespace

plat_held tmp_holdshared()
{
    // Once the private folder is made, the shared folder it lies in is the
    // one held since, whatever is put under its path meanwhile.
    if (plat_heldir* held = plat_heldshared(marker_dir()))
        return plat_helddup(held);
    return plat_holddir(marker_dir().c_str(), PLAT_HOLD_PARENT);
}

const std::string& tmp_shareddir() { return marker_dir(); }

bool tmp_init()
{
    paths_state.init_done = true;
    std::string dir;
    if (dir_from_env(plat_getenv("ZANTOTMP"), dir) && claim_in(dir))
        return true;
    // The shared temporary directory: the files go into a subdirectory of
    // this user's alone, so that nobody else can plant or read them under
    // their predictable names.
    std::string shared;
    if (!dir_from_env(plat_getenv("TMPDIR"), shared))
        shared = "/tmp/";
    // A folder of that name that another user made first (or anything else
    // standing there) is not used; nor is it when others could rename it
    // within the shared folder.
    const std::string mine = shared + "zanto-" + std::to_string(plat_getuid());
    if (mine.size() < static_cast<std::size_t>(TMP_DIRMAX) && plat_holddir(shared.c_str(), PLAT_HOLD_PARENT) &&
        plat_holddir(mine.c_str(), PLAT_HOLD_PRIVATE) && claim_in(mine + "/"))
        return true;
    // Then a folder of this copy's own under a name no one can know in
    // advance: instance markers, like every other predictable name, are
    // never taken in a folder others may write to.
    return claim_own(shared);
}

namespace {

// The process id written in a marker; 0 when it holds none (a marker being
// written, one of a copy that wrote no id, or anything but a regular file:
// a link, FIFO or device under the name is never opened).
int marker_pid(plat_heldir* shared, const std::string& name)
{
    std::string text;
    if (plat_heldread(shared, name.c_str(), 15, text, false) != PLAT_READ_OK || text.empty())
        return 0;
    long pid = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid < 100000000 ? int(pid) : 0;
}

// Erases the temporary files of the current instance number ("ZA" + kind +
// its two digits + six digits + ".tmp") and its private folders left by a
// process that ended without its exit steps (killed), the marker last.
// Only files and folders of this user's go.
void sweep_instance()
{
    char inst[7];
    tmp_base34(std::uint32_t(paths_state.instance), inst);
    const std::string markername = marker_name();
    const plat_held shared = tmp_holdshared();
    for (const std::string& name : plat_heldnames(shared.get()))
        if (is_session_name(name))
            plat_heldrmprivate(shared.get(), name.c_str());
        else if (name.size() == 15 && name.compare(0, 2, "ZA") == 0 && name.compare(3, 2, inst + 4) == 0 &&
                 name.compare(11, 4, ".tmp") == 0 && name != markername)
            plat_heldunlink(shared.get(), name.c_str());
    plat_heldunlink(shared.get(), markername.c_str());
}

}  // namespace

bool tmp_claiminstance()
{
    // Every name is taken inside the shared folder as opened here.
    const plat_held shared = tmp_holdshared();
    if (!shared) {
        paths_state.instance = -1;
        return false;
    }
    // Copies starting at once claim one after the other, so that a copy that
    // clears a dead instance never clears one another copy has just taken.
    // The lock file goes with the claim.  A lock that cannot be had (held
    // too long, or a file someone else put under the name) never stops the
    // claim: it goes on without clearing dead instances.
    static constexpr char lockname[] = "ZAlock.tmp";
    const int lock = plat_heldlock(shared.get(), lockname);
    struct unlocker {
        plat_heldir* h;
        int fd;
        ~unlocker() { plat_heldunlockremove(h, fd, lockname); }
    } unlock_at_end{shared.get(), lock};
    for (int i = 0; i <= TMP_MAXINSTANCE; ++i) {
        paths_state.instance = i;
        const std::string name = marker_name();
        // Whatever stands under the name (a link, a FIFO, a device) counts
        // as taken and is never opened.
        if (plat_heldkind(shared.get(), name.c_str()) != PLAT_NONE) {
            // The marker of a process that has ended: its files are left
            // overs, and the instance is free again.
            const int pid = lock >= 0 ? marker_pid(shared.get(), name) : 0;
            if (pid == 0 || plat_pidalive(pid))
                continue;
            sweep_instance();
        }
        // Created exclusively, so two copies starting at once never share
        // an instance.
        const int fd = plat_heldcreate(shared.get(), name.c_str());
        if (fd < 0) {
            if (plat_heldkind(shared.get(), name.c_str()) != PLAT_NONE)
                continue;  // another copy took it meanwhile, or something stands there
            paths_state.instance = -1;
            return false;
        }
        const std::string pid = std::to_string(plat_getpid());
        const bool written = plat_write(fd, pid.data(), pid.size()) == long(pid.size());
        const bool closed = plat_close(fd) == 0;
        if (!written || !closed) {
            plat_heldunlink(shared.get(), name.c_str());
            paths_state.instance = -1;
            return false;
        }
        // The marker is not among the files an emergency exit erases: a
        // copy ended before its exit steps (a terminate signal while they
        // take too long) leaves it, so that the next copy claiming the
        // instance finds its process ended and clears what it left (its
        // private folder with the files in it).
        paths_state.marker = true;
        return true;
    }
    paths_state.instance = -1;
    return false;
}

bool tmp_markerexists()
{
    // Looked at without opening it: a link, FIFO or device under the name
    // counts as present, and nothing it names is touched.
    return plat_heldkind(tmp_holdshared().get(), marker_name().c_str()) != PLAT_NONE;
}

void tmp_erasemarker()
{
    if (!paths_state.marker)
        return;
    plat_heldunlink(tmp_holdshared().get(), marker_name().c_str());
    paths_state.marker = false;
}

void tmp_exit()
{
    tmp_rollback(0);
    for (int i = 0; i < FIO_DLSLOTS; ++i)
        if (fio_state.dlslot[i] >= 0)
            fio_close(fio_state.dlslot[i]);
    tmp_erasemarker();
    // This copy's private folder, let go and then cleared as a dead copy's
    // is.
    (void)plat_heldprivate_end();
    const std::string &dir = paths_state.tmpdir, &shared = paths_state.claimdir;
    if (!shared.empty() && dir.size() == shared.size() + SESSION_NAMELEN + 1 &&
        dir.compare(0, shared.size(), shared) == 0)
        plat_heldrmprivate(tmp_holdshared().get(), dir.substr(shared.size(), SESSION_NAMELEN).c_str());
    // The folder of this copy's own that held the instance, now empty but
    // for files this copy left.
    if (!paths_state.ownfolder.empty())
        plat_heldrmprivate(plat_holddir(paths_state.ownparent.c_str(), PLAT_HOLD_PARENT).get(),
                           paths_state.ownfolder.c_str());
    paths_state.ownparent.clear();
    paths_state.ownfolder.clear();
    // The shared folder stays held until the process ends: the front end's
    // last steps (its title file) come after these.
}

void tmp_base34(std::uint32_t value, char* out)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwx";
    for (int i = 5; i >= 0; --i) {
        out[i] = digits[value % 34];
        value /= 34;
    }
    out[6] = '\0';
}

char* tmp_filename(char* buf, std::size_t size, char kind, std::uint32_t number)
{
    // A name asked for before start-up chose the directory and claimed an
    // instance would collide with other copies: make the choice now.
    if (!paths_state.init_done && paths_state.instance < 0)
        tmp_init();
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

char* tmp_newname(char* buf, std::size_t size)
{
    paths_state.filecounter = next_filenumber(paths_state.filecounter);
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(paths_state.filecounter));
    make_absolute(name);
    lex_copyn(buf, name, size);
    return buf;
}

char* tmp_nameafter(char* buf, std::size_t size, std::int32_t n)
{
    char name[PATH_BUFSIZE];
    tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(next_filenumber(n)));
    make_absolute(name);
    lex_copyn(buf, name, size);
    return buf;
}

std::int32_t tmp_rollback(std::int32_t n)
{
    if (n < 0 || n > TMP_FILEMAX)
        n = 0;
    std::int32_t k = n;
    // A counter of 0 has given no name yet: there is nothing to erase.
    while (paths_state.filecounter != 0 && k != paths_state.filecounter) {
        k = next_filenumber(k);
        char name[PATH_BUFSIZE];
        tmp_filename(name, sizeof name, '_', static_cast<std::uint32_t>(k));
        make_absolute(name);
        if (plat_exists(name))
            fio_erase(name);
    }
    paths_state.filecounter = n;
    return n;
}

namespace {

// The process id of a beside-temporary name (".ZAs", the id, "_", letters
// or digits, ".tmp"), or 0 when the name is not one.
int beside_pid(const std::string& name)
{
    static constexpr char head[] = ".ZAs";
    if (name.compare(0, 4, head) != 0 || name.size() < 11 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return 0;
    std::size_t p = 4;
    long pid = 0;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[p++] - '0');
    if (p == 4 || p >= name.size() || name[p] != '_')
        return 0;
    for (++p; p < name.size() - 4; ++p)
        if (!((name[p] >= '0' && name[p] <= '9') || (name[p] >= 'a' && name[p] <= 'z') ||
              (name[p] >= 'A' && name[p] <= 'Z')))
            return 0;
    return int(pid);
}

}  // namespace

std::string tmp_besidename()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[8];
    if (!plat_random(r, sizeof r))
        return {};
    std::string name = ".ZAs" + std::to_string(plat_getpid()) + "_";
    for (const unsigned char c : r)
        name += letters[c % 62];
    return name + ".tmp";
}

void tmp_cleanbeside(plat_heldir* folder)
{
    const int me = plat_getpid();
    for (const std::string& name : plat_heldnames(folder)) {
        const int pid = beside_pid(name);
        // This process's own are files of a save under way (one save may
        // write several files); another process's are left while it runs.
        // Only this user's regular files are erased.
        if (pid != 0 && pid != me && !plat_pidalive(pid))
            plat_heldunlink(folder, name.c_str());
    }
}

void tmp_newvarname(char* out)
{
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

bool tmp_isnamesince(const char* name, std::int32_t n)
{
    if (name == nullptr || name[0] != '_' || name[1] != '_')
        return false;
    std::int64_t v = 0;
    for (int i = 2; i < 8; ++i) {
        const char c = name[i];
        if (c == '\0')
            return false;
        v = v * 36 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    const std::int64_t cur = paths_state.namecounter;
    if (cur >= n)
        return v >= n && v < cur;
    return v < cur || (v >= n && v < TMP_NAMELIMIT);
}
