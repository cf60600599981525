// The stored form of the proxy password.
//
// The password is protected for this user with AES-256-GCM under a random
// key kept in the file "key" beside the settings, readable by the owner
// only; the store holds lower-case hex of nonce (12 bytes), ciphertext and
// tag (16 bytes).  Reading also accepts the older scrambled form, so that a
// password stored that way is still found; the next save writes the
// protected form.  The password itself is never written, logged or shown.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"

namespace {

constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;
constexpr std::size_t LEGACY_MAX_HEX = 172;

using bytes = std::vector<unsigned char>;

// Wipes secrets before their memory is given back.
void wipe(void* p, std::size_t n)
{
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}

struct secret {
    bytes b;
    ~secret()
    {
        if (!b.empty())
            wipe(b.data(), b.size());
    }
};

std::string to_hex(const bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 0xF];
    }
    return s;
}

// Only "0" to "9" and "a" to "f", an even count.
bool from_hex(const std::string& s, bytes& out)
{
    if (s.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(s.size() / 2);
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = val(s[i]), lo = val(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// The key is read and made only inside a store folder no other user can
// write to, and only from a regular file of this user's that no one else
// could have written (a link, a FIFO or a device under the name is never
// opened).
bool read_key(plat_heldir* dir, secret& key)
{
    std::string text;
    const bool ok = plat_heldread(dir, "key", KEY_BYTES, text, false) == PLAT_READ_OK && text.size() == KEY_BYTES;
    if (ok)
        key.b.assign(text.begin(), text.end());
    if (!text.empty())
        wipe(text.data(), text.size());
    return ok;
}

// The key, made on first use: created exclusively and owner-only, so that
// two copies starting at once agree on one key.
bool get_key(secret& key, bool create)
{
    const std::string folder = win_regdir();
    if (folder.empty())
        return false;
    plat_held dir = plat_holddir(folder.c_str(), PLAT_HOLD_OWNED);
    if (dir && read_key(dir.get(), key))
        return true;
    if (!create || !win_regdir_make())
        return false;
    if (!dir)
        dir = plat_holddir(folder.c_str(), PLAT_HOLD_OWNED);
    if (!dir)
        return false;
    secret fresh;
    fresh.b.assign(KEY_BYTES, 0);
    if (RAND_bytes(fresh.b.data(), static_cast<int>(KEY_BYTES)) != 1)
        return false;
    const int fd = plat_heldcreate(dir.get(), "key");
    if (fd < 0)
        return read_key(dir.get(), key);  // another copy made it meanwhile
    const bool ok = plat_write(fd, fresh.b.data(), KEY_BYTES) == static_cast<long>(KEY_BYTES) && plat_fsync(fd) == 0;
    plat_close(fd);
    if (!ok) {
        plat_heldunlink(dir.get(), "key");
        return false;
    }
    key.b = fresh.b;
    return true;
}

bool gcm(bool encrypt, const secret& key, const unsigned char* nonce, const unsigned char* in, std::size_t n,
         unsigned char* out, unsigned char* tag)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_BYTES), nullptr) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, key.b.data(), nonce, encrypt ? 1 : 0) == 1;
    if (ok && n > 0)
        ok = EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1;
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES), tag) == 1;
    int fin = 0;
    if (ok)
        ok = EVP_CipherFinal_ex(ctx, out + len, &fin) == 1;  // checks the tag when decrypting
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES), tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool unprotect(const bytes& blob, std::string& password)
{
    if (blob.size() < NONCE_BYTES + TAG_BYTES)
        return false;
    secret key;
    if (!get_key(key, false))
        return false;
    const std::size_t n = blob.size() - NONCE_BYTES - TAG_BYTES;
    secret plain;
    plain.b.assign(n + 1, 0);
    unsigned char tag[TAG_BYTES];
    std::memcpy(tag, blob.data() + NONCE_BYTES + n, TAG_BYTES);
    if (!gcm(false, key, blob.data(), blob.data() + NONCE_BYTES, n, plain.b.data(), tag))
        return false;
    password.assign(reinterpret_cast<const char*>(plain.b.data()), n);
    return true;
}

// The older form: n + 6 bytes (four of no meaning, the length, the
// characters, a zero), each stored as the plain byte plus the running sum S
// of the plain bytes before it and the three values S had before that.
bool unscramble(const bytes& block, std::string& password)
{
    if (block.size() <= 4)
        return false;
    secret plain;
    plain.b.assign(block.size(), 0);
    unsigned s = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(block[i] - (s + s1 + s2 + s3));
        plain.b[i] = b;
        s3 = s2;
        s2 = s1;
        s1 = s;
        s = (s + b) & 0xFF;
    }
    if (block.size() < 6)
        return false;
    const std::size_t n = plain.b[4];
    if (n >= 81 || 5 + n >= plain.b.size() || plain.b[5 + n] != 0)
        return false;
    password.assign(reinterpret_cast<const char*>(plain.b.data() + 5), n);
    return true;
}

}  // namespace

bool win_protectpw(const std::string& password, std::string& stored)
{
    secret key;
    if (!get_key(key, true))
        return false;
    bytes blob(NONCE_BYTES + password.size() + TAG_BYTES, 0);
    if (RAND_bytes(blob.data(), static_cast<int>(NONCE_BYTES)) != 1)
        return false;
    unsigned char tag[TAG_BYTES];
    if (!gcm(true, key, blob.data(), reinterpret_cast<const unsigned char*>(password.data()), password.size(),
             blob.data() + NONCE_BYTES, tag))
        return false;
    std::memcpy(blob.data() + NONCE_BYTES + password.size(), tag, TAG_BYTES);
    stored = to_hex(blob);
    return true;
}

std::string win_unprotectpw(const std::string& stored)
{
    bytes blob;
    if (stored.empty() || !from_hex(stored, blob))
        return {};
    std::string password;
    if (unprotect(blob, password))
        return password;
    if (stored.size() <= LEGACY_MAX_HEX && unscramble(blob, password))
        return password;
    return {};
}

std::string win_scramblepw(const std::string& password, const unsigned char filler[4])
{
    bytes plain(filler, filler + 4);
    plain.push_back(static_cast<unsigned char>(password.size()));
    plain.insert(plain.end(), password.begin(), password.end());
    plain.push_back(0);
    bytes block(plain.size());
    unsigned s = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        block[i] = static_cast<unsigned char>(plain[i] + s + s1 + s2 + s3);
        s3 = s2;
        s2 = s1;
        s1 = s;
        s = (s + plain[i]) & 0xFF;
    }
    return to_hex(block);
}
