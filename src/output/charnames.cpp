// Character names: the {c name} directive, plain expansion of entities, and
// text widths for graph text, in the Windows Latin 1 and Mac OS Roman sets.
#include <cstring>

#include "qtx_impl.h"
#include "zanto/platform/settings.h"

namespace {

// Turns character names into bytes for three uses: printing by the directive, expansion inside a
// plain string, and measuring that string. All of them go through one lookup, which tries hex,
// line-drawing names, accented names and then decimal. The charset setting picks the Mac column or
// table when it is 0 and the Latin 1 one otherwise, so a name's byte and its width have to be read
// under the same setting.
struct named_char {
    const char* name;
    unsigned char latin1;
    unsigned char mac;
};

// Names are compared exactly, so case matters and the order of the entries does not. A new entry
// needs a byte for both sets.
const named_char kChars[] = {
    {"-(", 123, 123},  {")-", 125, 125},  {"'g", 96, 96},   {"$|", 36, 36},    {"S|", 36, 36},    {"A'g", 192, 203},
    {"A'", 193, 231},  {"A^", 194, 229},  {"A~", 195, 204}, {"A:", 196, 128},  {"AE", 198, 174},  {"C,", 199, 130},
    {"C=", 128, 69},   {"E'g", 200, 233}, {"E'", 201, 131}, {"E^", 202, 230},  {"E:", 203, 232},  {"I'g", 204, 237},
    {"I'", 205, 234},  {"I^", 206, 235},  {"I:", 207, 236}, {"L-", 163, 163},  {"N~", 209, 132},  {"O'g", 210, 241},
    {"O'", 211, 238},  {"O^", 212, 239},  {"O~", 213, 205}, {"O:", 214, 133},  {"O/", 216, 175},  {"U'g", 217, 244},
    {"U'", 218, 242},  {"U^", 219, 243},  {"U:", 220, 134}, {"Y'", 221, 89},   {"Y=", 165, 180},  {"a'g", 224, 136},
    {"a'", 225, 135},  {"a^", 226, 137},  {"a~", 227, 139}, {"a:", 228, 138},  {"ae", 230, 190},  {"c,", 231, 141},
    {"e'g", 232, 143}, {"e'", 233, 142},  {"e^", 234, 144}, {"e:", 235, 145},  {"i'g", 236, 147}, {"i'", 237, 146},
    {"i^", 238, 148},  {"i:", 239, 149},  {"n~", 241, 150}, {"o'g", 242, 152}, {"o'", 243, 151},  {"o^", 244, 153},
    {"o~", 245, 155},  {"o:", 246, 154},  {"o/", 248, 191}, {"r?", 191, 192},  {"r!", 161, 193},  {"ss", 223, 167},
    {"u'g", 249, 157}, {"u'", 250, 156},  {"u^", 251, 158}, {"u:", 252, 159},  {"y'", 253, 121},  {"y:", 255, 216},
};

// A line-drawing name has two forms: code is printed with the line-drawing style on, and plain
// stands in where no style can be carried. "TLC" is code 8 or a '+'.
struct box_char {
    const char* name;
    unsigned char code;
    char plain;
};
const box_char kBox[] = {
    {"TT", 1, '-'},  {"BT", 2, '-'},  {"LT", 3, '|'},  {"RT", 4, '|'},  {"BRC", 5, '+'}, {"BLC", 6, '+'},
    {"TRC", 7, '+'}, {"TLC", 8, '+'}, {"-", '-', '-'}, {"+", '+', '+'}, {"|", '|', '|'},
};

int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte a token names: -1 invalid; *box set (and *plain to its plain form)
// for line-drawing names.
int resolve(const char* tok, bool* box, char* plain)
{
    *box = false;
    // Needs exactly two hex digits: "0x41" gives 4 * 16 + 1 = 65, while "0x4" and "0x00" are
    // invalid.
    if (tok[0] == '0' && tok[1] == 'x') {
        if (std::strlen(tok) != 4)
            return -1;
        int h = hexval(tok[2]), l = hexval(tok[3]);
        if (h < 0 || l < 0)
            return -1;
        int v = h * 16 + l;
        return v == 0 ? -1 : v;
    }
    for (const auto& b : kBox) {
        if (std::strcmp(tok, b.name) == 0) {
            *box = true;
            if (plain)
                *plain = b.plain;
            return b.code;
        }
    }
    for (const auto& c : kChars)
        if (std::strcmp(tok, c.name) == 0)
            return settings.charset == 0 ? c.mac : c.latin1;
    if (!*tok)
        return -1;
    int v = 0;
    for (const char* p = tok; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits stops early and cannot overflow; "256"
        // fails at its last digit.
        if (v > 255)
            return -1;
    }
    return v == 0 ? -1 : v;
}

// Widths of bytes 32..127 (both sets) and of 128..255 in each set.
const unsigned char kWidthAscii[96] = {
    29, 33, 35, 54, 54, 87, 65, 29, 33, 33, 38, 57, 29, 33, 29, 29, 54, 54, 54, 54, 54, 54, 54, 54,
    54, 54, 29, 29, 57, 57, 57, 54, 95, 65, 65, 71, 71, 65, 61, 77, 71, 23, 50, 65, 54, 80, 69, 77,
    65, 77, 69, 65, 63, 69, 65, 95, 65, 65, 61, 28, 29, 28, 49, 54, 29, 53, 53, 49, 53, 53, 29, 53,
    53, 23, 24, 48, 24, 80, 53, 54, 54, 54, 33, 50, 28, 54, 49, 71, 47, 50, 48, 33, 31, 33, 57, 66,
};
// Indexed by the byte minus 128, as is the Mac table, so each must keep all 128 entries.
const unsigned char kWidthLatin1[128] = {
    65, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66,
    66, 66, 66, 66, 66, 66, 66, 33, 49, 54, 53, 65, 23, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66,
    66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 54, 65, 65, 65, 65, 65, 65, 66, 71, 65, 65, 65, 65, 30, 30,
    30, 30, 66, 69, 77, 77, 77, 77, 77, 66, 77, 69, 69, 69, 69, 65, 66, 66, 53, 53, 53, 53, 53, 53, 53, 49,
    53, 53, 53, 53, 23, 23, 23, 23, 53, 53, 54, 54, 54, 54, 54, 53, 54, 54, 54, 54, 54, 50, 53, 50,
};
const unsigned char kWidthMac[128] = {
    65, 66, 71, 65, 69, 77, 69, 53, 53, 53, 53, 66, 66, 49, 53, 53, 53, 53, 23, 23, 23, 23, 53, 54, 54, 54,
    54, 54, 54, 54, 54, 54, 66, 66, 66, 54, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 77, 66, 66, 66, 66,
    65, 66, 66, 66, 66, 66, 66, 66, 66, 66, 53, 54, 54, 33, 66, 66, 66, 65, 66, 66, 66, 66, 66, 66, 65, 77,
    66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 50, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 65, 65, 65,
    65, 65, 30, 30, 30, 30, 54, 54, 66, 77, 69, 69, 69, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66, 66,
};

}  // namespace

// Returns 0 for an unknown name, which is unambiguous because the lookup never yields 0 as a valid
// byte.
int qtx_charbyte(const char* name, bool* box)
{
    bool b = false;
    int v = resolve(name, &b, nullptr);
    if (box)
        *box = b;
    return v < 0 ? 0 : v;
}

// Returns -1 if the directive is not this one, 1 if its argument is missing, unknown or followed
// by another, and 0 once the character has been added to the line.
int qtx_dir_char(qtx_context* ctx, qtx_dir& d, const char* name)
{
    if (std::strcmp(name, "c") != 0 && std::strcmp(name, "char") != 0)
        return -1;
    const char* tok = qtx_argtoken(d, ' ');
    if (!*tok)
        return 1;
    char t[256];
    std::strcpy(t, tok);
    if (*qtx_argtoken(d, ' '))
        return 1;
    bool box = false;
    int v = resolve(t, &box, nullptr);
    if (v <= 0)
        return 1;
    char ch = static_cast<char>(v);
    if (box) {
        // Only the line-drawing bit is saved and put back, so text after the character keeps the
        // style it had.
        std::uint8_t saved = ctx->style & QTX_LINEDRAW;
        ctx->style |= QTX_LINEDRAW;
        qtx_addline(ctx, &ch, &ch + 1);
        ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_LINEDRAW) | saved);
    } else {
        qtx_addline(ctx, &ch, &ch + 1);
    }
    return 0;
}

// Copies src to dst, replacing each valid {c name}, and returns a pointer to the ending null: "x{c
// 0x41}y" becomes "xAy". An unknown or unclosed one is copied as it stands. At most 503 bytes are
// written before the null, so dst needs room for 504.
char* qtx_expandchars(char* dst, const char* src)
{
    int n = 0;
    while (*src && n < 503) {
        if (src[0] == '{' && src[1] == 'c' && src[2] == ' ') {
            const char* p = src + 2;
            while (*p == ' ')
                ++p;
            const char* q = p;
            while (*q && *q != '}' && *q != '{')
                ++q;
            if (*q == '}') {
                const char* e = q;
                while (e > p && e[-1] == ' ')
                    --e;
                int len = static_cast<int>(e - p);
                // Eleven characters are the most that fit name with its null; a longer name is
                // left as literal text.
                if (len >= 1 && len <= 11) {
                    char name[12];
                    std::memcpy(name, p, len);
                    name[len] = 0;
                    bool box = false;
                    char plain = 0;
                    int v = resolve(name, &box, &plain);
                    if (v > 0) {
                        dst[n++] = box ? plain : static_cast<char>(v);
                        src = q + 1;
                        continue;
                    }
                }
            }
        }
        dst[n++] = *src++;
    }
    dst[n] = 0;
    return dst + n;
}

// Adds up the table widths after expansion, so a directive counts as the one character it gives.
// "Hi" is 71 + 23 = 94. Text past the 503 bytes that the expansion keeps is not measured.
int qtx_textwidth(const char* text)
{
    char buf[504];
    qtx_expandchars(buf, text);
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(buf); *p; ++p) {
        // The bytes must be unsigned, or those from 128 up would be negative and take the control
        // character branch.
        unsigned char b = *p;
        if (b < 32)
            w += 66;
        else if (b < 128)
            w += kWidthAscii[b - 32];
        else
            w += settings.charset == 0 ? kWidthMac[b - 128] : kWidthLatin1[b - 128];
    }
    return w;
}
