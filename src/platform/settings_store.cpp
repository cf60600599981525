// The settings store that stands in for the registry: one text file, one
// value per line as "section<TAB>name<TAB>value" with backslash escapes for
// backslash, tab, carriage return and newline.  Every write rewrites the
// whole file under a temporary name and renames it into place, so a crash
// leaves either the old store or the new one, never a half-written file.
// The file is readable by its owner only.
//
// Several copies of the program may share one store.  As in the registry,
// values under different names never overwrite each other: a write holds a
// lock (an owner-only lock file in the store's directory) while it reads the
// file as it is now, puts in only the values this copy set, and renames the
// result into place.  A write that cannot have the lock in time writes
// nothing.
//
// A store others could have written (its folder or the file open to group
// or others, another user's file, a link to such a file or into such a
// folder) is neither read nor written: the defaults hold, with a note at
// start-up.  A store that stands but cannot be read (larger than any store,
// not a regular file, a read error) is never written over.  The files in
// the store's folder are made through the held-folder routines of the
// platform layer, never through a planted link.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <cstring>

#include "zanto/platform/frontend_services.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/settings_store.h"

namespace {

using store_map = std::map<std::pair<std::string, std::string>, std::string>;

std::string escape(const std::string& s)
{
    std::string r;
    for (char c : s) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return r;
}

std::string unescape(const std::string& s)
{
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            r += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            r += s[i];
        }
    }
    return r;
}

// While a batch is open, reads go to this copy of the store and writes
// are kept in batch_changes, which are written once when the batch closes.
int batch_depth = 0;
store_map batch_map;
store_map batch_changes;

// The store holds a few hundred short values; anything far larger is not
// a store this program wrote.
constexpr std::size_t store_max_bytes = 4u << 20;
// The longest wait for another copy's write to finish.
constexpr unsigned store_lock_ms = 3000;
// The lock is an owner-only file inside the store's folder, not the folder
// itself: a folder others may read can be opened (and locked) by anyone, a
// file only this user can open cannot.  The file stays between holders: a
// copy waiting for the lock waits on the same file the next holder takes.
constexpr char store_lockname[] = "settings.lock";

// Parses the store's text.
store_map store_parse(const std::string& data)
{
    store_map m;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find('\n', pos);
        if (end == std::string::npos)
            end = data.size();
        const std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        const auto t1 = line.find('\t');
        if (t1 == std::string::npos)
            continue;
        const auto t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            continue;
        m[{unescape(line.substr(0, t1)), unescape(line.substr(t1 + 1, t2 - t1 - 1))}] = unescape(line.substr(t2 + 1));
    }
    return m;
}

// The store as read: its values, and whether it may be written.
struct store_read {
    plat_readresult result = PLAT_READ_MISSING;  // PLAT_READ_REFUSED also for a folder others can write
    store_map values;
    plat_heldstamp stamp;
};

// Says once per session, at start-up, that a store others could have
// written was not read.
void note_refused(const std::string& dir)
{
    static bool said = false;
    if (said)
        return;
    said = true;
    settings.stored_notes += "(note: the settings in " + dir +
                             " were not read: other users could have written them; the defaults are in force)\n";
}

// Reads the store inside its folder held (nullptr: the folder is missing,
// or refused when `refused` is set).
store_read store_load(plat_heldir* held, bool refused, const std::string& dir)
{
    store_read r;
    if (held == nullptr) {
        r.result = refused ? PLAT_READ_REFUSED : PLAT_READ_MISSING;
    } else {
        std::string data;
        r.result = plat_heldread(held, "settings", store_max_bytes, data, true, &r.stamp);
        if (r.result == PLAT_READ_OK)
            r.values = store_parse(data);
    }
    if (r.result == PLAT_READ_REFUSED)
        note_refused(dir);
    return r;
}

// The store's folder held open when no other user can write in it; refused
// is set when the folder stands but does not pass.
plat_held store_hold(const std::string& dir, bool& refused)
{
    plat_held held = plat_holddir(dir.c_str(), PLAT_HOLD_OWNED);
    refused = !held && plat_stat(dir.c_str()) != PLAT_NONE;
    return held;
}

// Reads the whole store: empty when it is missing, refused or unreadable.
store_map store_read_file()
{
    const std::string dir = win_regdir();
    if (dir.empty())
        return {};
    bool refused = false;
    const plat_held held = store_hold(dir, refused);
    return store_load(held.get(), refused, dir).values;
}

// Creates the directory and its parents as needed, each the user's alone,
// every one inside the folder before it reached without following another
// user's link in a shared folder.
void make_dirs(const std::string& dir)
{
    for (std::size_t i = 1; i < dir.size(); ++i) {
        if (dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (plat_stat(part.c_str()) == PLAT_NONE)
                (void)plat_holddir(part.c_str(), PLAT_HOLD_PRIVATE);
        }
    }
    (void)plat_holddir(dir.c_str(), PLAT_HOLD_PRIVATE);
}

std::string store_text(const store_map& m)
{
    std::string data;
    for (const auto& [key, value] : m)
        data += escape(key.first) + '\t' + escape(key.second) + '\t' + escape(value) + '\n';
    return data;
}

// The most rounds of reading and writing again when another copy wrote the
// store between this copy's read and its write (one that writes without the
// lock).
constexpr int store_rounds = 50;

// Writes this copy's changed values into the store as it is now, keeping
// every value another copy wrote meanwhile; true when they are in the store.
// The lock keeps two copies from reading the same old store and each
// renaming its own version over the other's: without the lock in
// time (a copy stopped in the middle of a write) nothing is written.  A
// store that stands but cannot be read, and one others could have written,
// are never written.
bool store_merge(const store_map& changes)
{
    const std::string dir = win_regdir();
    if (dir.empty())
        return false;
    if (changes.empty())
        return true;
    make_dirs(dir);
    bool refused = false;
    const plat_held held = store_hold(dir, refused);
    if (!held)
        return false;
    const int lock = plat_heldlock(held.get(), store_lockname, store_lock_ms);
    if (lock < 0)
        return false;
    bool done = false;
    for (int round = 0; round < store_rounds && !done; ++round) {
        store_read now = store_load(held.get(), false, dir);
        if (now.result != PLAT_READ_OK && now.result != PLAT_READ_MISSING)
            break;
        for (const auto& [key, value] : changes)
            now.values[key] = value;
        const plat_putresult r = plat_heldreplace(held.get(), "settings", store_text(now.values), &now.stamp);
        done = r == PLAT_PUT_OK;
        if (r != PLAT_PUT_CHANGED)
            break;
    }
    plat_heldunlock(lock);
    return done;
}

bool store_get(const char* section, const char* name, std::string& value)
{
    const store_map fresh = batch_depth > 0 ? store_map() : store_read_file();
    const store_map& m = batch_depth > 0 ? batch_map : fresh;
    const auto it = m.find({section ? section : "", name ? name : ""});
    if (it == m.end())
        return false;
    value = it->second;
    return true;
}

}  // namespace

std::string win_regdir()
{
    if (const char* d = plat_getenv("ZANTO_CONFIG_DIR"); d != nullptr && *d != '\0') {
        std::string s(d);
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }
    if (const char* x = plat_getenv("XDG_CONFIG_HOME"); x != nullptr && *x == '/')
        return std::string(x) + "/zanto";
    if (const char* h = plat_getenv("HOME"); h != nullptr && *h == '/')
        return std::string(h) + "/.config/zanto";
    return std::string();
}

namespace {

// Copies text into out (n bytes), cut to fit.
void copy_cut(char* out, const char* text, std::size_t n)
{
    if (n == 0)
        return;
    std::size_t len = 0;
    while (len < n - 1 && text[len] != '\0')
        ++len;
    std::memmove(out, text, len);
    out[len] = '\0';
}

// A whole signed decimal integer (leading blanks allowed), clamped to the
// range of int; false for any other text.
bool read_int(const char* text, int* out)
{
    const char* s = text;
    while (*s == ' ')
        ++s;
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    if (*s < '0' || *s > '9')
        return false;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        if (v <= 2147483648LL)
            v = v * 10 + (*s - '0');
    if (*s != '\0')
        return false;
    if (neg)
        v = -v;
    *out = v > 2147483647LL ? 2147483647 : v < -2147483648LL ? -2147483647 - 1 : static_cast<int>(v);
    return true;
}

}  // namespace

char* win_regget(const char* section, const char* name, const char* dflt, char* buffer, std::size_t size)
{
    std::string value;
    if (buffer != nullptr && size > 0 && store_get(section, name, value) && value.size() < size) {
        copy_cut(buffer, value.c_str(), size);
        return buffer;
    }
    if (dflt == nullptr || buffer == nullptr || size == 0)
        return nullptr;
    copy_cut(buffer, dflt, size);
    return buffer;
}

int win_reggetint(const char* section, const char* name, int dflt)
{
    char buf[500];
    if (win_regget(section, name, nullptr, buf, sizeof buf) == nullptr)
        return dflt;
    int v = 0;
    return read_int(buf, &v) ? v : dflt;
}

unsigned win_reggetuint(const char* section, const char* name, unsigned dflt)
{
    char buf[500];
    if (win_regget(section, name, nullptr, buf, sizeof buf) == nullptr)
        return dflt;
    unsigned v = 0;
    return std::sscanf(buf, "%u", &v) == 1 ? v : dflt;
}

bool win_regstore(const char* section, const char* name, const char* text)
{
    const store_map::key_type key{section ? section : "", name ? name : ""};
    const std::string value = text ? text : "";
    if (batch_depth > 0) {
        batch_map[key] = value;
        batch_changes[key] = value;
        return true;
    }
    return store_merge({{key, value}});
}

void win_regbatch_begin()
{
    if (batch_depth++ == 0) {
        batch_map = store_read_file();
        batch_changes.clear();
    }
}

void win_regbatch_end()
{
    if (batch_depth == 0 || --batch_depth > 0)
        return;
    (void)store_merge(batch_changes);
    batch_map.clear();
    batch_changes.clear();
}

bool win_regdir_make()
{
    const std::string dir = win_regdir();
    if (dir.empty())
        return false;
    make_dirs(dir);
    return plat_stat(dir.c_str()) == PLAT_DIR;
}

void win_regput(const char* section, const char* name, const char* text) { (void)win_regstore(section, name, text); }

bool win_regstoreint(const char* section, const char* name, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    return win_regstore(section, name, buf);
}

void win_regputint(const char* section, const char* name, int value) { (void)win_regstoreint(section, name, value); }

void win_regputuint(const char* section, const char* name, unsigned value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", value);
    win_regput(section, name, buf);
}
