// The settings store that stands in for the registry: one text file, one
// value per line as "section<TAB>name<TAB>value" with backslash escapes for
// backslash, tab, carriage return and newline.  Every write rewrites the
// whole file under a temporary name and renames it into place, so a crash
// leaves either the old store or the new one, never a half-written file.
// The file is readable by its owner only.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "zanto/platform/frontend_services.h"
#include <cstring>
#include "zanto/platform/platform.h"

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

// While a batch of writes is open, reads and writes go to this copy of the
// store, which is written once when the batch closes.
int batch_depth = 0;
store_map batch_map;
bool batch_dirty = false;

std::string store_path()
{
    const std::string dir = win_regdir();
    return dir.empty() ? std::string() : dir + "/settings";
}

// Reads the whole store; a missing or unreadable file is an empty store.
store_map store_read_file()
{
    store_map m;
    const std::string path = store_path();
    if (path.empty())
        return m;
    const int fd = plat_open(path.c_str(), PLAT_RDONLY);
    if (fd < 0)
        return m;
    std::string data;
    char buf[4096];
    for (;;) {
        const long n = plat_read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    plat_close(fd);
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

// Creates the directory and its parents as needed; the store's own
// directory is the user's alone.
void make_dirs(const std::string& dir)
{
    for (std::size_t i = 1; i < dir.size(); ++i) {
        if (dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (plat_stat(part.c_str()) == PLAT_NONE)
                plat_mkdir(part.c_str());
        }
    }
    if (plat_stat(dir.c_str()) == PLAT_NONE)
        plat_privatedir(dir.c_str());
}

void store_write(const store_map& m)
{
    const std::string path = store_path();
    if (path.empty())
        return;
    make_dirs(win_regdir());
    std::string data;
    for (const auto& [key, value] : m)
        data += escape(key.first) + '\t' + escape(key.second) + '\t' + escape(value) + '\n';
    // A private temporary name beside the store: the rename is atomic only
    // within one file system.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%d", plat_getpid());
    std::string tmp = path + suffix;
    // The store may hold the proxy password: the file is the user's alone.
    const int fd = plat_open(tmp.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC | PLAT_PRIVATE);
    if (fd < 0)
        return;
    const bool ok = plat_write(fd, data.data(), data.size()) == static_cast<long>(data.size()) && plat_fsync(fd) == 0;
    const bool closed = plat_close(fd) == 0;
    if (!ok || !closed || plat_rename(tmp.c_str(), path.c_str()) != 0)
        plat_unlink(tmp.c_str());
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

void win_regput(const char* section, const char* name, const char* text)
{
    if (batch_depth > 0) {
        batch_map[{section ? section : "", name ? name : ""}] = text ? text : "";
        batch_dirty = true;
        return;
    }
    store_map m = store_read_file();
    m[{section ? section : "", name ? name : ""}] = text ? text : "";
    store_write(m);
}

void win_regbatch_begin()
{
    if (batch_depth++ == 0) {
        batch_map = store_read_file();
        batch_dirty = false;
    }
}

void win_regbatch_end()
{
    if (batch_depth == 0 || --batch_depth > 0)
        return;
    if (batch_dirty)
        store_write(batch_map);
    batch_map.clear();
    batch_dirty = false;
}

bool win_regdir_make()
{
    const std::string dir = win_regdir();
    if (dir.empty())
        return false;
    make_dirs(dir);
    return plat_stat(dir.c_str()) == PLAT_DIR;
}

void win_regputint(const char* section, const char* name, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    win_regput(section, name, buf);
}

void win_regputuint(const char* section, const char* name, unsigned value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", value);
    win_regput(section, name, buf);
}
