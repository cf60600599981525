// What the fuzz targets share: a scratch folder of the run, files written
// from the input, commands run on an argument text with nothing shown.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace zfuzz {

// The run's scratch folder (made once, left for the caller to remove).
inline const std::string& folder()
{
    static const std::string dir = [] {
        char t[] = "/tmp/zfuzz.XXXXXX";
        const char* d = ::mkdtemp(t);
        if (d == nullptr)
            std::abort();
        ::setenv("ZANTOTMP", d, 1);
        return std::string(d);
    }();
    return dir;
}

// The scratch folder and the data area, made once for the whole run.
inline void start_data()
{
    static const bool ready = [] {
        folder();
        return ds_startmem() == 0;
    }();
    if (!ready)
        std::abort();
}

inline std::string file(const std::string& name) { return folder() + "/" + name; }

inline void put(const std::string& path, const std::uint8_t* data, std::size_t n)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (n > 0 && std::fwrite(data, 1, n, f) != n)
        std::abort();
    std::fclose(f);
}

// A command handler on an argument text; messages are not shown.
inline int run(int (*cmd)(int), const std::string& args)
{
    out_quiet = OUT_CAPTURE;
    tok_begin(args.c_str());
    return cmd(0);
}

}  // namespace zfuzz
