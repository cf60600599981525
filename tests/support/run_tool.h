// Running an outside checker (ghostscript, pngcheck, wmf2svg, ...) from a
// test and reading the files it or the program wrote.  Header only.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace ztest {

struct run_result {
    std::string out;  // standard output and standard error together
    int status = -1;  // the exit status, -1 when it did not exit normally
};

inline run_result run_tool(const std::string& cmd)
{
    run_result r;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return r;
}

inline std::string slurp_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace ztest
