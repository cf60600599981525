// Word-wrapping of texts into pieces of at most a given width.
#include "zanto/core/textwrap.h"

#include <cstring>

namespace {

// One step of the wrap: from the end of the previous piece (pos + len), skip
// blanks and find the next piece.  len becomes 0 when nothing is left.
void wrap_step(const char* text, std::size_t total, std::size_t& pos, std::size_t& len, std::size_t n, bool hardcut)
{
    pos += len;
    while (pos < total && text[pos] == ' ')
        ++pos;
    if (pos >= total) {
        len = 0;
        return;
    }
    const std::size_t rest = total - pos;
    if (rest <= n) {
        len = rest;
        return;
    }
    const char* p = text + pos;
    if (p[n] == ' ') {
        std::size_t e = n;
        while (e > 0 && p[e - 1] == ' ')
            --e;
        len = e;
        return;
    }
    std::size_t b = n;
    while (b > 0 && p[b] != ' ')
        --b;
    if (b > 0) {  // a blank after the first character
        std::size_t e = b;
        while (e > 0 && p[e - 1] == ' ')
            --e;
        len = e;
        return;
    }
    if (hardcut) {
        len = n;
        return;
    }
    std::size_t e = n;
    while (e < rest && p[e] != ' ')
        ++e;
    len = e;
}

}  // namespace

char* tab_textpiece(char* dst, std::size_t size, int k, int width, const char* text, bool hardcut)
{
    if (size == 0)
        return dst;
    dst[0] = 0;
    if (k <= 0 || text == nullptr)
        return dst;
    const std::size_t n = width < 1 ? 1 : std::size_t(width);
    const std::size_t total = std::strlen(text);
    std::size_t pos = 0, len = 0;
    for (int i = 1; i <= k; ++i) {
        wrap_step(text, total, pos, len, n, hardcut);
        if (len == 0)
            return dst;
    }
    const std::size_t c = len < size - 1 ? len : size - 1;
    std::memcpy(dst, text + pos, c);
    dst[c] = 0;
    return dst;
}

int tab_textlines(const char* text, int width)
{
    if (text == nullptr)
        return 1;
    const std::size_t n = width < 1 ? 1 : std::size_t(width);
    const std::size_t total = std::strlen(text);
    std::size_t pos = 0, len = 0;
    int count = 0;
    for (;;) {
        wrap_step(text, total, pos, len, n, true);
        if (len == 0)
            break;
        ++count;
    }
    return count < 1 ? 1 : count;
}
