// The store of characteristics and notes, and the staging and settling of
// the characteristics of a using file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "data_private.h"

namespace {

// Keeps characteristics as named objects: the object's name is the owner, and its payload is a
// name field of DS_CHARNAMELEN bytes followed by the text and a closing zero. Lookups walk the
// objects of one owner and kind and compare that field; setting a value removes the old object
// before storing the new one. Characteristics of a using file are parked under kinds of their own
// by ds_charstage until ds_charmerge moves them into memory or drops them. Notes are
// characteristics called note1, note2 and so on, with their count in note0.
const char* payload_name(const void* p) { return static_cast<const char*>(p); }
const char* payload_text(const void* p) { return static_cast<const char*>(p) + DS_CHARNAMELEN; }

bool valid_owner(const char* owner) { return owner != nullptr && owner[0] != 0 && std::strlen(owner) <= 32; }
// store_kind copies a name into its fixed field without a length check, so names from outside pass
// through here first.
bool valid_name(const char* name) { return name != nullptr && name[0] != 0 && std::strlen(name) <= 32; }

// First object of kind `type` with that owner and name, or null.
void* find_kind(const char* owner, const char* name, int type)
{
    for (void* p = nobj_find(owner, type, nullptr); p != nullptr; p = nobj_findnext(p, type))
        if (!std::strcmp(payload_name(p), name))
            return p;
    return nullptr;
}

void remove_kind(const char* owner, const char* name, int type)
{
    // Searches from the start after each free, because a freed object cannot serve as the place to
    // go on from; duplicates go too.
    while (void* p = find_kind(owner, name, type))
        nobj_free(p);
}

// Stores a text of n characters as kind `type`; 0 or 950.
int store_kind(const char* owner, const char* name, const char* text, std::size_t n, int type)
{
    void* p = nobj_new(owner, type, int(n + 1), DS_CHARNAMELEN + n + 1);
    if (p == nullptr)
        return RC_NOMEM;
    char* b = static_cast<char*>(p);
    // The whole field is cleared because the name is copied without its zero and ds_charnext later
    // hands out all DS_CHARNAMELEN bytes.
    std::memset(b, 0, DS_CHARNAMELEN);
    std::memcpy(b, name, std::strlen(name));
    std::memcpy(b + DS_CHARNAMELEN, text, n);
    b[DS_CHARNAMELEN + n] = 0;
    return 0;
}

// Strict decimal integer (optional sign, digits, nothing else).
bool parse_int(const char* s, long* out)
{
    if (s == nullptr)
        return false;
    const char* p = s;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 1000000000L)
            return false;
    }
    // Trailing characters refuse the number, so "12a" fails; *out is written only on success, and
    // a caller's starting value survives a failure.
    if (*p)
        return false;
    *out = neg ? -v : v;
    return true;
}

std::string text_of(const void* p) { return p ? std::string(payload_text(p)) : std::string(); }

}  // namespace

bool ds_isnotename(const char* name)
{
    if (std::strncmp(name, "note", 4) != 0)
        return false;
    long v;
    const char* d = name + 4;
    // Asking for a digit here shuts out the sign that parse_int would accept: "note7" is a note,
    // "note+7" and "note10000" are not.
    if (*d < '0' || *d > '9')
        return false;
    return parse_int(d, &v) && v >= 0 && v <= 9999;
}

void* ds_charfind(const char* owner, const char* name, int* len)
{
    void* p = valid_owner(owner) && name ? find_kind(owner, name, NOBJ_CHAR) : nullptr;
    if (len)
        *len = p ? nobj_len(p) : 0;
    return p;
}

// The pointer leads into the stored object, so it goes stale once that characteristic is set again
// or dropped.
const char* ds_chartext(const char* owner, const char* name)
{
    void* p = ds_charfind(owner, name, nullptr);
    return p ? payload_text(p) : nullptr;
}

// buf needs room for the longest text the setters keep, DS_CHARMAXLEN characters, and the closing
// zero.
void ds_charget(const char* owner, const char* name, char* buf)
{
    const char* t = ds_chartext(owner, name);
    if (t == nullptr)
        buf[0] = 0;
    else
        std::strcpy(buf, t);
}

void ds_chargetn(const char* owner, const char* name, char* buf, std::size_t size)
{
    if (size == 0)
        return;
    const char* t = ds_chartext(owner, name);
    if (t == nullptr) {
        buf[0] = 0;
        return;
    }
    std::size_t n = std::strlen(t);
    // One byte is kept for the zero: with size 5, "abcdefg" comes back as "abcd". Size 0 has
    // returned above, before size - 1 could wrap round.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buf, t, n);
    buf[n] = 0;
}

int ds_charsetn(const char* owner, const char* name, const char* text, std::size_t len)
{
    if (!valid_owner(owner) || !valid_name(name))
        return err_msg(RC_SYNTAX);
    // The old value goes first, so a null or empty text is how a characteristic is deleted. The
    // text must not point into the value being replaced, which is freed here before the copy.
    remove_kind(owner, name, NOBJ_CHAR);
    if (text == nullptr)
        return 0;
    std::size_t n = 0;
    while (n < len && n < std::size_t(DS_CHARMAXLEN) && text[n] != 0)
        ++n;
    if (n == 0)
        return 0;
    return store_kind(owner, name, text, n, NOBJ_CHAR);
}

int ds_charset(const char* owner, const char* name, const char* text)
{
    return ds_charsetn(owner, name, text, text ? std::size_t(DS_CHARMAXLEN) : 0);
}

// Starts with a null prev and goes on from the object returned last, which must therefore still
// exist at the next call. A null owner visits the characteristics of every owner; nameout needs
// DS_CHARNAMELEN bytes.
void* ds_charnext(void* prev, const char* owner, char* ownerbuf, char* nameout, char* textbuf)
{
    char objname[nobj_namelen + 1];
    void* p = prev;
    for (;;) {
        p = nobj_next(p, objname, NOBJ_CHAR, nullptr);
        if (p == nullptr)
            return nullptr;
        if (owner == nullptr || !std::strcmp(objname, owner))
            break;
    }
    if (ownerbuf)
        std::memcpy(ownerbuf, objname, std::strlen(objname) + 1);
    if (nameout)
        std::memcpy(nameout, payload_name(p), DS_CHARNAMELEN);
    if (textbuf)
        std::strcpy(textbuf, payload_text(p));
    return p;
}

void ds_chardrop(const char* owner)
{
    // Variable labels go together with the characteristics, for one owner or, with null, for all.
    if (owner == nullptr) {
        nobj_freetype(NOBJ_CHAR);
        nobj_freetype(NOBJ_VARLABEL);
        return;
    }
    while (void* p = nobj_find(owner, NOBJ_CHAR, nullptr))
        nobj_free(p);
    while (void* p = nobj_find(owner, NOBJ_VARLABEL, nullptr))
        nobj_free(p);
}

void ds_charstage(const char* owner, const char* name, const char* text, bool keepnotes)
{
    if (!valid_owner(owner) || !valid_name(name) || text == nullptr)
        return;
    std::string full;
    if (!std::strcmp(owner, "_dta")) {
        full = owner;
    } else {
        // Looked up like a name typed in a command, without the not-found message.
        int v = var_find(owner);
        if (v == 0 && settings.varabbrev) {
            const std::size_t len = std::strlen(owner);
            int hits = 0;
            for (int x = 1; x <= ds_obsarea.nvar; ++x)
                if (!std::strncmp(var_name(x), owner, len)) {
                    if (hits++ == 0)
                        v = x;
                }
            // A prefix must fit one variable only: with price and prior in memory, "pri" scores
            // two hits, reports an error and stages nothing.
            if (hits > 1) {
                err_name(4, owner);
                return;
            }
        }
        if (v == 0)
            return;
        full = var_name(v);
    }
    std::size_t n = 0;
    while (n < std::size_t(DS_CHARMAXLEN) && text[n] != 0)
        ++n;
    if (n == 0)
        return;
    if (ds_isnotename(name)) {
        if (!keepnotes)
            return;
        // Notes skip the check against memory, since both sides may have a note1; merge_notes
        // gives the staged ones new numbers.
        remove_kind(full.c_str(), name, NOBJ_USINGNOTES);
        store_kind(full.c_str(), name, text, n, NOBJ_USINGNOTES);
        return;
    }
    if (ds_charfind(full.c_str(), name, nullptr) != nullptr)
        return;  // memory wins
    remove_kind(full.c_str(), name, NOBJ_USINGCHARS);
    store_kind(full.c_str(), name, text, n, NOBJ_USINGCHARS);
}

namespace {

// Appends an owner's staged notes to those in memory, leaving out texts memory already has. With
// "a" and "b" in memory and "b" and "c" staged, "b" is dropped, "c" becomes note3 and note0
// becomes 3.
void merge_notes(const std::string& owner)
{
    const char* o = owner.c_str();
    long staged = 0;
    const std::string s0 = text_of(find_kind(o, "note0", NOBJ_USINGNOTES));
    if (!parse_int(s0.c_str(), &staged) || staged <= 0)
        return;
    if (staged > 9999)
        staged = 9999;
    long k = 0;
    if (const char* m0 = ds_chartext(o, "note0")) {
        // No note0 in memory means zero notes, but one that is no valid count leaves the notes in
        // memory untouched.
        if (!parse_int(m0, &k) || k < 0 || k > 9999)
            return;
    }
    std::vector<std::string> present;
    for (long i = 1; i <= k; ++i) {
        char nm[32];
        std::snprintf(nm, sizeof nm, "note%ld", i);
        const char* t = ds_chartext(o, nm);
        present.push_back(t ? t : "");
    }
    long count = k;
    for (long i = 1; i <= staged; ++i) {
        char nm[32];
        std::snprintf(nm, sizeof nm, "note%ld", i);
        void* p = find_kind(o, nm, NOBJ_USINGNOTES);
        if (p == nullptr)
            continue;
        const std::string text = text_of(p);
        bool dup = false;
        for (const std::string& t : present)
            dup = dup || t == text;
        // 9999 is the highest number ds_isnotename accepts, so further notes are dropped.
        if (!dup && count < 9999) {
            ++count;
            char nn[32];
            std::snprintf(nn, sizeof nn, "note%ld", count);
            ds_charset(o, nn, text.c_str());
        }
        remove_kind(o, nm, NOBJ_USINGNOTES);
    }
    ds_charset(o, "note0", std::to_string(count).c_str());
}

}  // namespace

void ds_charmerge(bool discard, bool mergenotes)
{
    if (discard) {
        nobj_freetype(NOBJ_USINGNOTES);
        nobj_freetype(NOBJ_USINGCHARS);
        return;
    }
    char owner[nobj_namelen + 1];
    // Each round starts again from null because the object it found is freed; name and text are
    // copied out before that.
    while (void* p = nobj_next(nullptr, owner, NOBJ_USINGCHARS, nullptr)) {
        const std::string name = payload_name(p);
        const std::string text = payload_text(p);
        nobj_free(p);
        ds_charset(owner, name.c_str(), text.c_str());
    }
    if (mergenotes) {
        // Owners in the order their staged notes were read.
        std::vector<std::string> owners;
        // The owners are collected first, because merge_notes frees staged objects that this walk
        // would still be standing on.
        for (void* p = nullptr; (p = nobj_next(p, owner, NOBJ_USINGNOTES, nullptr)) != nullptr;) {
            bool seen = false;
            for (const std::string& o : owners)
                seen = seen || o == owner;
            if (!seen)
                owners.push_back(owner);
        }
        for (const std::string& o : owners)
            merge_notes(o);
    }
    nobj_freetype(NOBJ_USINGNOTES);
}
