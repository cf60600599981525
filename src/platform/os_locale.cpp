// The encoding of the user's terminal: asked of a locale object made from
// the environment, so that the process's own locale (the "C" locale its
// number formatting and character classes rely on) stays untouched.  And
// the conversions of typed UTF-8 text to the system's Latin-1 bytes and back.
#include "zanto/platform/plat_locale.h"
#include "sys_names.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

bool plat_localeutf8()
{
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return false;
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

namespace {

// The second byte of a character may be narrower than 0x80..0xBF: no
// overlong forms, no surrogates, nothing past U+10FFFF.
bool second_ok(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
    }
}

}  // namespace

std::string plat_utf8reader::feed(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (need_ > 0) {
            const bool ok = nheld_ == 1 ? second_ok(held_[0], b) : (b >= 0x80 && b <= 0xBF);
            if (ok) {
                held_[nheld_++] = b;
                if (--need_ == 0) {
                    unsigned long cp = held_[0] & (nheld_ == 2 ? 0x1F : nheld_ == 3 ? 0x0F : 0x07);
                    for (int i = 1; i < nheld_; ++i)
                        cp = (cp << 6) | (held_[i] & 0x3F);
                    out += cp < 0x100 ? static_cast<char>(cp) : '?';
                    nheld_ = 0;
                }
                continue;
            }
            // Not a character after all: its bytes as they are, and this
            // byte starts afresh.
            out.append(reinterpret_cast<const char*>(held_), static_cast<std::size_t>(nheld_));
            nheld_ = need_ = 0;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xC2 && b <= 0xF4) {
            held_[0] = b;
            nheld_ = 1;
            need_ = b <= 0xDF ? 1 : b <= 0xEF ? 2 : 3;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string plat_utf8reader::finish()
{
    std::string out(reinterpret_cast<const char*>(held_), static_cast<std::size_t>(nheld_));
    nheld_ = need_ = 0;
    return out;
}

std::string plat_utf8tolatin1(std::string_view text)
{
    plat_utf8reader r;
    std::string out = r.feed(text);
    out += r.finish();
    return out;
}

std::string plat_latin1toutf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

// The code point of the UTF-8 character at s[i] and its length; 0 when the
// bytes there begin no well-formed character (an ASCII byte is its own).
int utf8_char(std::string_view s, std::size_t i, unsigned long& cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b < 0xC2 || b > 0xF4)
        return 0;
    const int n = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
    if (i + static_cast<std::size_t>(n) > s.size())
        return 0;
    cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if (k == 1 ? !second_ok(b, c) : (c < 0x80 || c > 0xBF))
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return n;
}

// Whether a part is well-formed UTF-8, and whether it holds a character
// beyond Latin-1.
void utf8_kind(std::string_view s, bool& wellformed, bool& wide)
{
    wellformed = true;
    wide = false;
    for (std::size_t i = 0; i < s.size();) {
        unsigned long cp = 0;
        const int n = utf8_char(s, i, cp);
        if (n == 0) {
            wellformed = false;
            return;
        }
        wide = wide || cp > 0xFF;
        i += static_cast<std::size_t>(n);
    }
}

bool is_utf8(std::string_view s)
{
    bool wellformed = false, wide = false;
    utf8_kind(s, wellformed, wide);
    return wellformed;
}

bool ascii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The byte that, in a part that is not UTF-8, makes the next byte (from 128
// on) go to the file system as it is: a control character of Latin-1 that
// no keyboard types, and never the first byte of a UTF-8 character.
constexpr unsigned char marker = 0x81;

bool marked_at(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]) == marker && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80;
}

bool has_marker(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (marked_at(s, i))
            return true;
    return false;
}

// A part in the system's text as it goes to the file system (looking at
// nothing).
std::string part_todisk(std::string_view part)
{
    if (is_utf8(part))
        return std::string(part);
    std::string out;
    out.reserve(part.size() * 2);
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (marked_at(part, i))
            out += part[++i];
        else
            out += plat_latin1toutf8(part.substr(i, 1));
    }
    return out;
}

// A part of the file system's that is not UTF-8, with the marker before
// each byte that is not a UTF-8 character of Latin-1 (every byte from 128
// on when all is set).
std::string part_marked(std::string_view part, bool all)
{
    std::string out;
    out.reserve(part.size() * 2);
    for (std::size_t i = 0; i < part.size();) {
        unsigned long cp = 0;
        const int n = all ? 0 : utf8_char(part, i, cp);
        const auto b = static_cast<unsigned char>(part[i]);
        if (b < 0x80) {
            out += part[i++];
        } else if (n > 0 && cp <= 0xFF && cp != marker) {
            out += static_cast<char>(cp);
            i += static_cast<std::size_t>(n);
        } else {
            for (int k = 0; k < (n > 0 ? n : 1); ++k) {
                out += static_cast<char>(marker);
                out += part[i++];
            }
        }
    }
    return out;
}

// A part of the file system's in the system's text: the name that, typed,
// reaches it, whatever else the folder holds.
std::string part_fromdisk(std::string_view part)
{
    if (ascii(part))
        return std::string(part);
    bool wellformed = false, wide = false;
    utf8_kind(part, wellformed, wide);
    if (wellformed) {
        if (!wide) {
            std::string letters = plat_utf8tolatin1(part);
            if (part_todisk(letters) == part)
                return letters;
        }
        return std::string(part);
    }
    std::string marked = part_marked(part, false);
    if (part_todisk(marked) == part)
        return marked;
    return part_marked(part, true);
}

// Each part between slashes of a name through convert(part, the converted
// name before it).
template <typename F>
std::string by_parts(std::string_view name, F convert)
{
    if (ascii(name))
        return std::string(name);
    std::string out;
    out.reserve(name.size() + 8);
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = name.find('/', at);
        out += convert(name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at), out);
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        at = slash + 1;
    }
}

// Whether an entry stands under the name (a link not followed).
bool entry_at(const std::string& name)
{
    struct stat st;
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

}  // namespace

std::string plat_tosysname(std::string_view name)
{
    return by_parts(name, [](std::string_view part, const std::string&) { return part_todisk(part); });
}

std::string plat_fromsysname(std::string_view name)
{
    return by_parts(name, [](std::string_view part, const std::string&) { return part_fromdisk(part); });
}

std::string plat_resolvename(std::string_view name)
{
    return by_parts(name, [](std::string_view part, const std::string& before) {
        std::string utf8 = part_todisk(part);
        if (is_utf8(part) || has_marker(part))
            return utf8;
        // Latin-1 letters: the UTF-8 entry, else an entry of these very
        // bytes when there is one.
        if (!entry_at(before + utf8) && entry_at(before + std::string(part)))
            return std::string(part);
        return utf8;
    });
}
