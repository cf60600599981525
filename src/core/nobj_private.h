// Private parts of the named-object store, visible to its tests.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/core/nobj.h"

// The text of the out-of-memory message (without the newline).
std::string nobj_nomemtext(int type, const char* name);

// One header of the store's file image: the layout of a node header with
// 32-bit words in place of the four links (written as zero, never read).
struct nobj_imageheader {
    std::uint32_t links[4];
    std::int32_t capacity;
    std::int32_t used;
    std::int32_t bucket;
    std::int32_t len;
    std::int32_t type;
    char name[nobj_namelen + 1];
    std::uint8_t hits;
    std::uint8_t pad[2];
};
static_assert(sizeof(nobj_imageheader) == nobj_imagehdr, "image header must be 72 bytes");

// Pieces in which nobj_readall reads a payload.
inline constexpr std::size_t nobj_readpiece = 12000;
// Writes the image and tells whether every byte was written.
bool nobj_writeimage(int fd);
