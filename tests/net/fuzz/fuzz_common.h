// What the viewer's fuzz targets share: a private temporary folder for the
// program's files, and the input written to a file there (the readers read
// files through the text stream, as they read a downloaded copy).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "zanto/core/paths.h"

namespace fuzz {

inline const std::string& folder()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zfuzz-viewer-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr)
            std::abort();
        paths_state.tmpdir = std::string(d) + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        return std::string(d);
    }();
    return dir;
}

// The bytes as the file "in" of the folder; its path.
inline std::string write_input(const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/in";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzz
