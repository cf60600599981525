// Number display formats: parsing of `%fmt` texts and the layouts that turn a
// double into the text a user sees.
//
// A value is converted once into its digit string (19 significant decimal
// digits and the position of the decimal point); the general ("g"),
// exponential ("e") and fixed-attempt layouts round that string to the digits
// they show, so no layout converts the value again.  The fixed ("f") layout is
// the correctly rounded "%W.mf" text.  Every layout builds its text in a
// bounded local buffer and the result is copied into the shared format buffer
// `out_buf`.
#include "zanto/core/nfmt.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "zanto/core/dates.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

constexpr double MISSING = 0x1p1023;  // "."; every double from here up is missing

// Length of a NUL-terminated text, reading at most max bytes.
std::size_t bounded_len(const char* s, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// A bounded text under construction.  Appends beyond the capacity are dropped
// (no layout comes near it: widths are at most 244).
struct textbuf {
    char s[NFMT_OUTLEN] = {};
    int n = 0;
    void put(char c)
    {
        if (n < NFMT_OUTLEN - 1)
            s[n++] = c;
    }
    void put(std::string_view t)
    {
        for (char c : t)
            put(c);
    }
    void blanks(int k)
    {
        for (int i = 0; i < k; ++i)
            put(' ');
    }
    std::string_view view() const { return {s, std::size_t(n)}; }
};

// The digit string of a value: value = 0.d1d2... x 10^h (h = 1 for zero).
// Positions beyond the 19 significant digits hold '0'.
struct digits_t {
    char d[64];
    int h = 1;
    bool neg = false;
};

constexpr int NDIGITS = 19;

void make_digits(double v, digits_t& ds)
{
    std::memset(ds.d, '0', sizeof ds.d);
    ds.neg = v < 0;
    ds.h = 1;
    if (v == 0)
        return;
    // "d.dddddddddddddddddde+XXX", correctly rounded to 19 digits.
    char b[64];
    auto r = std::to_chars(b, b + sizeof b - 1, std::fabs(v), std::chars_format::scientific, NDIGITS - 1);
    *r.ptr = '\0';
    ds.d[0] = b[0];
    std::memcpy(ds.d + 1, b + 2, NDIGITS - 1);
    ds.h = std::atoi(b + NDIGITS + 2) + 1;
}

// Rounds to p significant digits (the digits from p on become '0').
void round_digits(digits_t& ds, int p)
{
    if (p >= int(sizeof ds.d))
        return;
    if (p <= 0) {
        // Nothing kept: only the carry can survive.
        bool up = p == 0 && ds.d[0] >= '5';
        std::memset(ds.d, '0', sizeof ds.d);
        if (up) {
            ds.d[0] = '1';
            ds.h += 1;
        }
        return;
    }
    bool up = ds.d[p] >= '5';
    std::memset(ds.d + p, '0', sizeof ds.d - std::size_t(p));
    if (!up)
        return;
    int i = p - 1;
    while (i >= 0 && ds.d[i] == '9')
        ds.d[i--] = '0';
    if (i >= 0) {
        ++ds.d[i];
    } else {
        ds.d[0] = '1';  // carry out of the first digit: 1 and zeros, point one place right
        ds.h += 1;
    }
}

bool european_on(const nfmt_spec& sp) { return sp.european || settings.dp_comma; }

// Swaps "." and "," (the European decimal comma).
void swap_points(textbuf& t)
{
    for (int i = 0; i < t.n; ++i) {
        if (t.s[i] == '.')
            t.s[i] = ',';
        else if (t.s[i] == ',')
            t.s[i] = '.';
    }
}

// Inserts thousands separators into the first run of digits of t.  With
// useblanks, leading blanks are consumed so that the length stays.  Returns
// false (t unchanged) when the result would be longer than maxlen.
bool insert_separators(textbuf& t, bool useblanks, int maxlen)
{
    int i = 0;
    while (i < t.n && (t.s[i] < '0' || t.s[i] > '9'))
        ++i;
    int start = i;
    while (i < t.n && t.s[i] >= '0' && t.s[i] <= '9')
        ++i;
    int ndig = i - start;
    if (ndig <= 3)
        return true;
    int seps = (ndig - 1) / 3;
    int lead = 0;
    while (lead < t.n && t.s[lead] == ' ')
        ++lead;
    int drop = useblanks ? std::min(lead, seps) : 0;
    int newlen = t.n + seps - drop;
    if (newlen > maxlen)
        return false;
    textbuf r;
    for (int k = drop; k < start; ++k)
        r.put(t.s[k]);
    for (int k = 0; k < ndig; ++k) {
        if (k > 0 && (ndig - k) % 3 == 0)
            r.put(',');
        r.put(t.s[start + k]);
    }
    for (int k = i; k < t.n; ++k)
        r.put(t.s[k]);
    t = r;
    return true;
}

// ---- Format parsing --------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three digits at f[p]; returns the count read (0 when none).
int read_digits(std::string_view f, std::size_t& p, int* value)
{
    int v = 0, k = 0;
    while (p < f.size() && k < 3 && is_digit(f[p])) {
        v = v * 10 + (f[p] - '0');
        ++p;
        ++k;
    }
    *value = v;
    return k;
}

bool date_prefix(std::string_view f, char kind)
{
    return (f.size() >= 2 && f[0] == '%' && f[1] == kind) ||
           (f.size() >= 3 && f[0] == '%' && f[1] == '-' && f[2] == kind);
}

// The texts of the missing values.
void missing_text(double v, char* out)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    std::uint64_t code = (bits >> 40) & 0xFFF;  // k sits in bits 40..47; any higher bit is out of range
    bool garbage = (bits & 0xFFFFFFFFFFull) != 0;
    if (!std::isfinite(v)) {
        std::strcpy(out, ".");
    } else if (code > 26) {
        std::strcpy(out, ".z_");
    } else if (code == 0) {
        std::strcpy(out, ".");
    } else {
        out[0] = '.';
        out[1] = char('a' + code - 1);
        out[2] = garbage ? '_' : '\0';
        out[3] = '\0';
    }
}

// The signed width N of the string format "%Ns" (see nfmt_strfmt).
int strfmt_width(const char* fmt, int mode)
{
    nfmt_spec sp;
    if (nfmt_parse(fmt, NFMT_ANY + NFMT_CENTRE, &sp) != 0)
        return 9;
    int w = sp.width + sp.extra;
    if (mode == -1)
        return -w;
    if (mode != 0)
        return w;
    return sp.just * w;
}

// Lays text out in a string format of signed width n.
void pad_text(textbuf& out, std::string_view text, int n)
{
    int len = int(text.size());
    if (n > len)
        out.blanks(n - len);
    out.put(text);
    if (-n > len)
        out.blanks(-n - len);
}

// ---- Layouts ------------------------------------------------------------------------

// The exponential layout: width W (at least 8), m decimals (0: the width
// decides), extra blanks, justification.
void exp_layout(const digits_t& ds0, int W, int m, int extra, int just, textbuf& out)
{
    int w = std::max(W, 8);
    int x = (ds0.h >= 101 || ds0.h < -98) ? 8 : 7;
    int c = w - x;
    if (m >= 1 && m < c)
        c = m;
    digits_t ds = ds0;
    round_digits(ds, c + 1);
    int e = ds.h - 1;
    if (ds.d[0] == '0')
        e = 0;  // zero shows as 0.00e+00
    textbuf t;
    t.put(ds.d[0]);
    t.put('.');
    for (int i = 1; i <= c; ++i)
        t.put(ds.d[i]);
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    t.put(eb);
    if (just >= 0) {
        out.blanks(w + extra - (t.n + 1));
        out.put(ds.neg ? '-' : ' ');
        out.put(t.view());
    } else {
        int start = out.n;
        if (ds.neg)
            out.put('-');
        out.put(t.view());
        out.blanks(w - (out.n - start));
    }
}

// The fixed attempt of the general layout (0 decimals): false when the value
// does not fit in width W.
bool gen_fixed(const digits_t& ds0, int W, int extra, int just, bool comma, textbuf& out)
{
    int h = ds0.h;
    int p = W - 2 - std::max(0, -h);
    if (comma && h > 3) {
        p -= (h - 1) / 3;
        if (p < 1)
            return false;
    }
    if (p < (W >= 8 ? W - 6 : 2) || p < h)
        return false;
    digits_t ds = ds0;
    round_digits(ds, p);
    h = ds.h;
    if (h > p)
        return false;

    textbuf ip;  // integer part
    for (int i = 0; i < h; ++i)
        ip.put(ds.d[i]);
    if (comma && h > 3) {
        int seps = (h - 1) / 3;
        if (h + seps <= W - 1)
            insert_separators(ip, false, NFMT_OUTLEN);
    }
    int zeros = h < 0 ? -h : 0;
    int fstart = std::max(h, 0);
    int fend = p;
    while (fend > fstart && ds.d[fend - 1] == '0')
        --fend;
    int flen = fend - fstart;
    int len = flen == 0 ? ip.n + 1 : zeros + ip.n + flen + 2;
    if (len > W)
        return false;

    auto number = [&](textbuf& t) {
        t.put(ip.view());
        if (flen > 0) {
            t.put('.');
            for (int i = 0; i < zeros; ++i)
                t.put('0');
            for (int i = fstart; i < fend; ++i)
                t.put(ds.d[i]);
        }
    };
    if (just >= 0) {
        out.blanks(W - len + extra);
        out.put(ds0.neg ? '-' : ' ');
        number(out);
    } else {
        int start = out.n;
        if (ds0.neg)
            out.put('-');
        number(out);
        out.blanks(W + extra - (out.n - start));
    }
    return true;
}

// The general layout with 0 decimals.
void gen_layout(const digits_t& ds, int W, int extra, int just, bool comma, textbuf& out)
{
    // A failed attempt writes nothing.
    if (comma && gen_fixed(ds, W, extra, just, true, out))
        return;
    if (gen_fixed(ds, W, extra, just, false, out))
        return;
    exp_layout(ds, W, 0, extra, just, out);
}

// Pads t to width W (before when right-justified, after when left-justified).
void pad_to(textbuf& t, int W, int just)
{
    if (t.n >= W)
        return;
    if (just >= 0) {
        textbuf r;
        r.blanks(W - t.n);
        r.put(t.view());
        t = r;
    } else {
        t.blanks(W - t.n);
    }
}

// The general layout with d significant digits.
void gen_digits_layout(const digits_t& ds, int W, int d, int just, bool comma, textbuf& out)
{
    if (W < 4)
        W = 4;
    d = std::min(d, W - 2);
    d = std::max(d, 2);
    int h = ds.h;
    int D = 0;
    bool expform = false;
    if (h <= 0) {
        D = d - h + 2;
        if (d <= W - 6) {
            if (h <= -5 || D > W)
                expform = true;
        } else if (D > W) {
            if (h < -6)
                expform = true;
            else
                D = W;
        }
    } else if (h > W - 2) {
        expform = true;
    } else {
        int k = std::min(W, d + 2);
        D = (k - 2 < h) ? h + 2 : k;
    }

    textbuf t;
    if (expform) {
        bool three = h >= 101 || h < -98;
        int ew = W;
        if (three && W - 7 >= d)
            ew = d + 7;
        else if (W - 6 >= d)
            ew = d + 6;
        exp_layout(ds, ew, 0, 0, just, t);
    } else if (gen_fixed(ds, D, 0, just, false, t)) {
        if (comma && t.n < W) {
            textbuf c = t;
            if (just < 0) {
                // Trailing blanks of the left-justified text are not part of the number.
                while (c.n > 0 && c.s[c.n - 1] == ' ')
                    --c.n;
            }
            if (insert_separators(c, true, W))
                t = c;
        }
    } else {
        exp_layout(ds, D, 0, 0, just, t);
    }
    pad_to(t, W, just);
    out.put(t.view());
}

// The fixed layout: the C library's "%W.mf" with thousands separators or
// leading zeros added as asked.
void fixed_layout(double v, const digits_t& ds, const nfmt_spec& sp, textbuf& out)
{
    int W = std::min(sp.width, NFMT_NUMWIDTH);
    int m = sp.decimals;
    int neg = v < 0 ? 1 : 0;
    int dot = m > 0 ? 1 : 0;
    if (ds.h > 0 && W - m - neg - dot < ds.h) {
        int need = m + dot + neg + ds.h;
        if (need > 8) {
            exp_layout(ds, W, m, 0, sp.just, out);
            return;
        }
        W = need;
    }
    // "%W.mf": the value with m decimals (correctly rounded, like the C
    // library), then padded to W.  Values whose integer part does not fit took
    // the branch above, so the text is at most a sign, one digit, a point and
    // 243 decimals.
    char b[NFMT_OUTLEN];
    auto r = std::to_chars(b, b + sizeof b - 1, v, std::chars_format::fixed, m);
    if (r.ec != std::errc{})
        r.ptr = b;  // cannot happen with the bounds above
    std::string_view num(b, std::size_t(r.ptr - b));
    int pad = std::max(0, W - int(num.size()));
    textbuf t;
    if (sp.comma) {
        t.blanks(pad);
        t.put(num);
        textbuf c = t;
        if (insert_separators(c, true, W))
            t = c;
        if (sp.just < 0) {
            int lead = 0;
            while (lead < t.n && t.s[lead] == ' ')
                ++lead;
            textbuf r2;
            r2.put(t.view().substr(std::size_t(lead)));
            r2.blanks(W - r2.n);
            t = r2;
        }
    } else if (sp.fill == '0') {
        // Zeros go between the sign and the digits.
        if (!num.empty() && num[0] == '-') {
            t.put('-');
            num.remove_prefix(1);
        }
        for (int i = 0; i < pad; ++i)
            t.put('0');
        t.put(num);
    } else if (sp.just < 0) {
        t.put(num);
        t.blanks(pad);
    } else {
        t.blanks(pad);
        t.put(num);
    }
    out.put(t.view());
}

// Reads what width and decimals it can from a text that is no valid numeric
// format (for the exponential fallback).
void fallback_spec(const char* fmt, nfmt_spec& sp)
{
    sp = nfmt_spec{};
    std::string_view f(fmt ? fmt : "");
    std::size_t p = 0;
    if (p < f.size() && f[p] == '%')
        ++p;
    if (p < f.size() && (f[p] == '-' || f[p] == '~')) {
        sp.just = f[p] == '-' ? -1 : 1;
        ++p;
    }
    int w = 0;
    if (read_digits(f, p, &w) == 0 || w < 1)
        w = 9;
    w = std::min(w, NFMT_MAXWIDTH);
    int d = 0;
    if (p < f.size() && (f[p] == '.' || f[p] == ',')) {
        ++p;
        read_digits(f, p, &d);
    }
    sp.width = std::min(w, NFMT_NUMWIDTH);
    sp.extra = w - sp.width;
    sp.decimals = d;
    sp.letter = 'e';
}

void put_outbuf(const textbuf& t)
{
    std::memcpy(out_buf, t.s, std::size_t(t.n));
    out_buf[t.n] = '\0';
}

// Formats value by fmt into t (the body of nfmt_format).
void format_into(const char* fmt, double value, textbuf& t)
{
    if (value == 0)
        value = 0.0;  // negative zero shows as zero
    if (!fmt)
        fmt = "";
    std::string_view f(fmt);
    // Non-finite values never come out of an expression (they become "."),
    // and are shown as "." wherever they come from.
    bool missing = !std::isfinite(value) || value >= MISSING;

    if (date_prefix(f, 'd') || date_prefix(f, 't')) {
        if (!missing) {
            date_format(fmt, value);
            t.put(std::string_view(out_buf, bounded_len(out_buf, sizeof out_buf)));
            return;
        }
    }

    nfmt_spec sp;
    bool valid = nfmt_parse(fmt, NFMT_NUMERIC, &sp) == 0 && sp.letter != 'd';

    if (valid && sp.letter == 'x') {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        int ebits = int((bits >> 52) & 0x7FF);
        int e = ebits - 1023;
        char b[32];
        std::snprintf(b, sizeof b, "%c%c.%013llxX%c%03x", (bits >> 63) ? '-' : '+', ebits ? '1' : '0',
                      static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFFull), e < 0 ? '-' : '+',
                      unsigned(e < 0 ? -e : e));
        t.put(b);
        return;
    }
    if (valid && (sp.letter == 'H' || sp.letter == 'L')) {
        unsigned char bytes[8];
        int nb;
        if (sp.width == 16) {
            std::memcpy(bytes, &value, 8);
            nb = 8;
        } else {
            float fv;
            if (std::isnan(value))
                fv = std::numeric_limits<float>::quiet_NaN();
            else if (value > double(std::numeric_limits<float>::max()))
                fv = std::numeric_limits<float>::infinity();
            else if (value < -double(std::numeric_limits<float>::max()))
                fv = -std::numeric_limits<float>::infinity();
            else
                fv = static_cast<float>(value);
            std::memcpy(bytes, &fv, 4);
            nb = 4;
        }
        static const char hex[] = "0123456789abcdef";
        // Memory order is least significant byte first on this platform.
        static_assert(std::endian::native == std::endian::little);
        for (int i = 0; i < nb; ++i) {
            unsigned char byte = sp.letter == 'H' ? bytes[nb - 1 - i] : bytes[i];
            t.put(hex[byte >> 4]);
            t.put(hex[byte & 15]);
        }
        return;
    }
    if (missing) {
        char mt[8];
        missing_text(value, mt);
        pad_text(t, mt, strfmt_width(fmt, 0));
        return;
    }

    if (!valid)
        fallback_spec(fmt, sp);
    digits_t ds;
    make_digits(value, ds);
    switch (sp.letter) {
    case 'f': fixed_layout(value, ds, sp, t); break;
    case 'g':
        if (sp.decimals == 0)
            gen_layout(ds, sp.width, sp.extra, sp.just, sp.comma, t);
        else
            gen_digits_layout(ds, sp.width, sp.decimals, sp.just, sp.comma, t);
        break;
    default:  // 'e', and the fallback of an invalid format
        exp_layout(ds, sp.width, sp.decimals, sp.extra, sp.just, t);
        break;
    }
    if (european_on(sp))
        swap_points(t);
}

std::string_view outbuf_view() { return {out_buf, bounded_len(out_buf, sizeof out_buf)}; }

// The general layout "%W.0g" (W from 8 to NFMT_NUMWIDTH) of a whole number of
// at most 15 digits, written straight into buf (at least NFMT_NUMWIDTH + 1
// bytes): the fixed attempt always succeeds for such a value and shows its
// plain digits right-justified behind a sign position.  This is the text
// format_into lays out, without the digit string or the shared buffer.
// Returns the length, or -1 when fmt or value is outside this case.
int whole_general(const char* fmt, double value, char* buf)
{
    if (fmt[0] != '%' || fmt[1] < '1' || fmt[1] > '9')
        return -1;
    int W = fmt[1] - '0';
    int k = 2;
    if (is_digit(fmt[k]))
        W = W * 10 + (fmt[k++] - '0');
    if (fmt[k] != '.' || fmt[k + 1] != '0' || fmt[k + 2] != 'g' || fmt[k + 3] != '\0')
        return -1;
    if (W < 8 || W > NFMT_NUMWIDTH)
        return -1;
    // False for NaN; the infinities and missing values lie outside.
    if (!(value > -1e15 && value < 1e15) || value != std::trunc(value))
        return -1;
    long long n = static_cast<long long>(value);  // negative zero becomes 0
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n);
    int nd = int(r.ptr - digits);
    if (nd > W - 2)
        return -1;
    int lead = W - nd - 1;
    std::memset(buf, ' ', std::size_t(lead));
    buf[lead] = n < 0 ? '-' : ' ';
    std::memcpy(buf + lead + 1, digits, std::size_t(nd));
    buf[W] = '\0';
    return W;
}

// Copies out_buf's text into a caller's buffer of size bytes.
void copy_out(std::string_view s, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    std::size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

}  // namespace

// ---- Parsing ------------------------------------------------------------------------

int nfmt_parse(const char* fmt, int mode, nfmt_spec* spec)
{
    if (!fmt)
        return 1;
    std::size_t len = bounded_len(fmt, NFMT_MAXLEN + 1);
    if (len > std::size_t(NFMT_MAXLEN) || len < 2 || fmt[0] != '%')
        return 1;
    std::string_view f(fmt, len);
    bool centring = mode >= NFMT_CENTRE;
    int kinds = mode % 10;
    bool numok = kinds != NFMT_STRING;
    bool strok = kinds != NFMT_NUMERIC;

    if (date_prefix(f, 'd'))
        return numok ? (date_fmtparse(fmt, spec) ? 1 : 0) : 1;
    if (date_prefix(f, 't'))
        return numok ? (date_fmtparse_any(fmt, spec) ? 1 : 0) : 1;

    nfmt_spec sp;
    std::size_t p = 1;
    if (f[p] == '-') {
        sp.just = -1;
        ++p;
    } else if (f[p] == '~') {
        if (!centring)
            return 1;
        sp.just = 0;
        ++p;
    }
    if (p >= f.size())
        return 1;
    sp.fill = f[p] == '0' ? '0' : ' ';
    int width;
    if (read_digits(f, p, &width) == 0 || width < 1 || width > NFMT_MAXWIDTH)
        return 1;
    if (p >= f.size())
        return 1;
    char c = f[p++];
    bool numeric = true;
    switch (c) {
    case 's':
        if (p != f.size() || !strok)
            return 1;
        sp.letter = 's';
        numeric = false;
        break;
    case '.':
    case ',': {
        sp.european = c == ',';
        int dec;
        if (read_digits(f, p, &dec) == 0 || dec >= width)
            return 1;
        if (p >= f.size())
            return 1;
        char l = f[p++];
        if (l != 'e' && l != 'f' && l != 'g')
            return 1;
        if (l != 'e' && p < f.size() && f[p] == 'c') {
            sp.comma = true;
            ++p;
        }
        if (p != f.size())
            return 1;
        sp.letter = l;
        sp.decimals = dec;
        break;
    }
    case 'H':
    case 'L':
        if (p != f.size() || (width != 16 && width != 8))
            return 1;
        sp.letter = c;
        break;
    case 'x':
        if (p != f.size() || width != 21)
            return 1;
        sp.letter = 'x';
        break;
    default: return 1;
    }
    if (numeric && (!numok || sp.just == 0))
        return 1;
    sp.width = width;
    if (sp.letter == 'e' || sp.letter == 'f' || sp.letter == 'g') {
        if (width > NFMT_NUMWIDTH) {
            sp.width = NFMT_NUMWIDTH;
            sp.extra = width - NFMT_NUMWIDTH;
        }
    }
    if (spec)
        *spec = sp;
    return 0;
}

// ---- Formatting ------------------------------------------------------------------------

void nfmt_format(const char* fmt, double value)
{
    if (fmt && whole_general(fmt, value, out_buf) >= 0)
        return;
    textbuf t;
    format_into(fmt, value, t);
    put_outbuf(t);
}

int nfmt_print(const char* fmt, double value)
{
    nfmt_format(fmt, value);
    return out_fmtbuf();
}

int nfmt_printin(unsigned char cls, const char* fmt, double value)
{
    nfmt_format(fmt, value);
    return out_fmtbufin(cls);
}

void nfmt_formatto(const char* fmt, double value, std::string& out)
{
    char quick[NFMT_NUMWIDTH + 1];
    if (fmt) {
        int n = whole_general(fmt, value, quick);
        if (n >= 0) {
            out.assign(quick, std::size_t(n));
            return;
        }
    }
    out_bufguard keep;
    nfmt_format(fmt, value);
    out.assign(outbuf_view());
}

std::string nfmt_text(const char* fmt, double value)
{
    std::string s;
    nfmt_formatto(fmt, value, s);
    return s;
}

std::string nfmt_bare(const char* fmt, double value, bool period)
{
    std::string s;
    if (period) {
        nfmt_periodguard keep;
        nfmt_formatto(fmt, value, s);
    } else {
        nfmt_formatto(fmt, value, s);
    }
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void nfmt_formatton(const char* fmt, double value, char* out, std::size_t size)
{
    char quick[NFMT_NUMWIDTH + 1];
    if (fmt) {
        int n = whole_general(fmt, value, quick);
        if (n >= 0) {
            copy_out(std::string_view(quick, std::size_t(n)), out, size);
            return;
        }
    }
    out_bufguard keep;
    nfmt_format(fmt, value);
    copy_out(outbuf_view(), out, size);
}

// ---- Format helpers ----------------------------------------------------------------------

char* nfmt_strfmt(const char* fmt, char* out, int mode)
{
    char b[32];  // at most "%-244s"
    std::snprintf(b, sizeof b, "%%%ds", strfmt_width(fmt, mode));
    copy_out(b, out, NFMT_BUFLEN);
    return out;
}

char nfmt_timeletter(const char* fmt, char none)
{
    if (fmt[0] != '%')
        return none;
    const char* p = fmt + 1;
    if (*p == '-' || *p == '~')
        ++p;
    if (p[0] == 't' && p[1])
        return p[1];
    return p[0] == 'd' ? 'd' : none;
}

int nfmt_width(const char* fmt)
{
    nfmt_spec sp;
    if (nfmt_parse(fmt, NFMT_ANY + NFMT_CENTRE, &sp) != 0)
        return 9;
    return sp.width + sp.extra;
}

const char* nfmt_blankfield(const char* fmt)
{
    static const std::string blanks(std::size_t(NFMT_MAXWIDTH), ' ');
    int w = std::clamp(nfmt_width(fmt), 0, NFMT_MAXWIDTH);
    return blanks.c_str() + (NFMT_MAXWIDTH - w);
}

void nfmt_blank(const char* fmt)
{
    int w = std::clamp(nfmt_width(fmt), 0, NFMT_MAXWIDTH);
    std::memset(out_buf, ' ', std::size_t(w));
    out_buf[w] = '\0';
}

void nfmt_withwidth(const char* a, const char* b, char* out)
{
    nfmt_spec sb;
    if (b && nfmt_parse(b, NFMT_NUMERIC, &sb) == 0) {
        int bwidth = sb.width + sb.extra;
        if ((sb.letter == 'f' || sb.letter == 'g') && sb.decimals < bwidth) {
            char b[32];  // at most "%244.243gc"
            std::snprintf(b, sizeof b, "%%%d.%d%c%s", nfmt_width(a), sb.decimals, sb.letter, sb.comma ? "c" : "");
            copy_out(b, out, NFMT_BUFLEN);
            return;
        }
        if (sb.letter == 'd' && date_prefix(b, 'd')) {
            copy_out(b, out, NFMT_BUFLEN);
            return;
        }
    }
    copy_out(a ? a : "", out, NFMT_BUFLEN);
}

void nfmt_fitwidth(const char* a, const char* b, char* out)
{
    nfmt_withwidth(a, b, out);
    nfmt_spec sb;
    if (!b || nfmt_parse(b, NFMT_NUMERIC, &sb) != 0 || sb.letter != 'd')
        return;
    if (nfmt_width(a) >= sb.width + sb.extra)
        copy_out(b, out, NFMT_BUFLEN);
    else if (date_prefix(b, 'd'))
        copy_out("%d", out, NFMT_BUFLEN);
    else
        copy_out(a ? a : "", out, NFMT_BUFLEN);
}

void nfmt_widen(char* fmt, int width)
{
    nfmt_spec sp;
    if (!fmt || nfmt_parse(fmt, NFMT_NUMERIC, &sp) != 0)
        return;
    if (sp.letter != 'e' && sp.letter != 'f' && sp.letter != 'g')
        return;
    width = std::min(width, NFMT_MAXWIDTH);
    if (sp.width + sp.extra >= width)
        return;
    char b[NFMT_BUFLEN * 2];
    std::snprintf(b, sizeof b, "%%%d%c%d%c%s", width, sp.european ? ',' : '.', sp.decimals, sp.letter,
                  sp.comma ? "c" : "");
    if (std::strlen(b) <= std::size_t(NFMT_MAXLEN))
        std::strcpy(fmt, b);
}

void nfmt_plain(char* out, const char* fmt, int mode)
{
    std::string_view f(fmt ? fmt : "");
    if (mode == 5) {
        if (date_prefix(f, 't')) {
            copy_out("%9.0g", out, NFMT_BUFLEN);
            return;
        }
        if (date_prefix(f, 'd')) {
            copy_out("%d", out, NFMT_BUFLEN);
            return;
        }
    }
    nfmt_spec sp;
    if (nfmt_parse(fmt, NFMT_ANY + NFMT_CENTRE, &sp) != 0) {
        copy_out("%9.0g", out, NFMT_BUFLEN);
        return;
    }
    char work[NFMT_BUFLEN];
    copy_out(f, work, sizeof work);
    if (sp.european) {
        for (char* p = work; *p; ++p)
            if (*p == ',')
                *p = '.';
        nfmt_spec plain;
        if (nfmt_parse(work, NFMT_NUMERIC, &plain) != 0 || plain.european) {
            copy_out("%9.0g", out, NFMT_BUFLEN);
            return;
        }
        sp = plain;
    }
    bool strordate = sp.letter == 's' || sp.letter == 'd';
    if (sp.just == 1 && !sp.comma) {
        copy_out(work, out, NFMT_BUFLEN);
    } else if (strordate) {
        // "%-12s" -> "%12s": the justification mark goes.
        char b[NFMT_BUFLEN];
        b[0] = '%';
        copy_out(work + 2, b + 1, sizeof b - 1);
        copy_out(b, out, NFMT_BUFLEN);
    } else {
        char b[32];  // at most "%244.243g"
        std::snprintf(b, sizeof b, "%%%d.%d%c", sp.width + sp.extra, sp.decimals, sp.letter);
        copy_out(b, out, NFMT_BUFLEN);
    }
}

// ---- Small printers -----------------------------------------------------------------------

void nfmt_memamount(char* out, std::uint64_t bytes)
{
    constexpr std::uint64_t MB = 1024 * 1024;
    if (bytes % MB == 0)
        std::snprintf(out, 24, "%lluM", static_cast<unsigned long long>(bytes / MB));
    else
        std::snprintf(out, 24, "%lluk", static_cast<unsigned long long>(bytes / 1024));
}

int nfmt_printhex(unsigned value)
{
    std::snprintf(out_buf, sizeof out_buf, "%x", value);
    return out_fmtbuf();
}

int nfmt_printint(int value)
{
    std::snprintf(out_buf, sizeof out_buf, "%d", value);
    return out_fmtbuf();
}

int nfmt_datetext(char* out, int month, int day, int year)
{
    static constexpr const char* abbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < -999 || year > 9999) {
        std::strcpy(out, " invld date");
        return 1;
    }
    std::snprintf(out, 12, "%2d %s%5d", day, abbrev[month - 1], year);
    return 0;
}

nfmt_periodguard::nfmt_periodguard() : saved_(settings.dp_comma) { settings.dp_comma = false; }
nfmt_periodguard::~nfmt_periodguard() { settings.dp_comma = saved_; }
