// The file image of the named-object store, written and read back when
// `set memory` rebuilds the data area.  The image is a temporary file of the
// same process in the machine's byte order: for each type code in ascending
// order and each object of its chain from the head, a 72-byte header and the
// used payload bytes; then an end record whose type is 693.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zanto/core/nobj.h"
#include "zanto/core/fileio.h"
#include "nobj_private.h"

namespace {

// Reads exactly n bytes; false on a short read.
bool image_read(int fd, void* buf, std::size_t n)
{
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        const long r = fio_read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

bool nobj_writeimage(int fd)
{
    fio_clearerr();
    nobj_writeall(fd);
    return !fio_state.write_error;
}

void nobj_writeall(int fd)
{
    nobj_settleall();
    for (int t = 0; t < nobj_ntypes; ++t) {
        for (nobj_node* n = nobj_store.types[t]; n; n = n->tnext) {
            nobj_imageheader h{};
            h.capacity = n->capacity;
            h.used = n->used;
            h.bucket = n->bucket;
            h.len = n->len;
            h.type = n->type;
            std::memcpy(h.name, n->name, sizeof h.name);
            h.hits = n->hits;
            fio_writechk(fd, &h, sizeof h);
            if (n->used > 0)
                fio_writechk(fd, n->payload(), static_cast<std::size_t>(n->used));
        }
    }
    nobj_imageheader end{};
    end.type = nobj_endtype;
    fio_writechk(fd, &end, sizeof end);
}

int nobj_readall(int fd)
{
    int result = 0;
    std::vector<char> skip;
    for (;;) {
        nobj_imageheader h;
        if (!image_read(fd, &h, sizeof h))
            return 1;
        if (h.type == nobj_endtype)
            return result;
        // A header this build could not have written is a damaged image.
        if (h.type < 0 || h.type >= nobj_ntypes || h.used < 0 || h.name[nobj_namelen] != '\0')
            return 1;
        const std::size_t used = static_cast<std::size_t>(h.used);
        char* p = static_cast<char*>(nobj_new(h.name, h.type, h.len, used));
        if (!p) {
            // The object cannot be had: read past its payload and go on.
            result = 2;
            skip.resize(std::min(used, nobj_readpiece));
            for (std::size_t left = used; left > 0;) {
                const std::size_t k = std::min(left, nobj_readpiece);
                if (!image_read(fd, skip.data(), k))
                    return 1;
                left -= k;
            }
            continue;
        }
        for (std::size_t done = 0; done < used;) {
            const std::size_t k = std::min(used - done, nobj_readpiece);
            if (!image_read(fd, p + done, k)) {
                nobj_free(p);  // a half-read object is not kept
                return 1;
            }
            done += k;
        }
    }
}
