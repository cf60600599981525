// Texts between the page (UTF-8) and the program (Latin-1); see page_text.h.
#include "page_text.h"

#include <nlohmann/json.hpp>

#include "zanto/platform/plat_locale.h"

namespace {

using json = nlohmann::json;

// Iterating an object visits its values, so field names stay unconverted.
void to_utf8(json& j)
{
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Replaces the string s refers to, so the loop must end here.
                j = plat_latin1toutf8(s);
                return;
            }
    } else if (j.is_array() || j.is_object()) {
        for (json& e : j)
            to_utf8(e);
    }
}

}  // namespace

std::string web_dump(const json& j)
{
    json u = j;
    to_utf8(u);
    // Invalid UTF-8 left in a field name becomes U+FFFD instead of throwing.
    return u.dump(-1, ' ', false, json::error_handler_t::replace);
}

long web_utf8pos(std::string_view text, long pos)
{
    long out = pos;
    // Each byte from 0x80 up takes two in UTF-8: with 0xE9 first, position 1 becomes 2.
    for (long i = 0; i < pos && i < static_cast<long>(text.size()); ++i)
        if (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) >= 0x80)
            ++out;
    return out;
}

long web_latin1pos(std::string_view utf8, long pos)
{
    if (pos < 0 || pos > static_cast<long>(utf8.size()))
        return pos;
    // The converted prefix's length is the position: 2, after one two-byte character, gives 1.
    return static_cast<long>(plat_utf8tolatin1(utf8.substr(0, static_cast<std::size_t>(pos))).size());
}
