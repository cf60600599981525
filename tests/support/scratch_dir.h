// Scratch folders of the tests.  A test makes its files inside a scratch_dir,
// which removes itself and everything in it when it goes out of scope, so a
// test leaves nothing behind whether it passes or fails.  Header only: every
// test folder may use it (tests/ is on their include path).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ztest {

// Where scratch folders go: the directory the environment variable names
// when it is set, else /tmp.
inline std::string temp_root(const char* var = "TMPDIR")
{
    const char* d = std::getenv(var);
    return d && *d ? d : "/tmp";
}

// A short folder name for tests whose expected output prints the path of a
// scratch file: messages wrap at the line width, so the folder must not sit
// under a $TMPDIR of unknown length.  /tmp itself, plus a short unique leaf.
inline std::string short_scratch_path(const char* tag)
{
    static int serial = 0;
    return "/tmp/" + std::string(tag) + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}

class scratch_dir {
public:
    // A new, empty folder root/<prefix>XXXXXX (mkdtemp: unique among the test
    // processes that run in parallel).  path() is empty when it could not be
    // made.
    explicit scratch_dir(const std::string& root = temp_root(), const std::string& prefix = "zt") : owner_(::getpid())
    {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        std::string tmpl = root + "/" + prefix + "XXXXXX";
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~scratch_dir()
    {
        // A child the test forked (a program run under the driver, a helper)
        // may end through here too: only the process that made the folder
        // removes it.
        if (!path_.empty() && ::getpid() == owner_) {
            std::error_code ec;
            if (std::filesystem::remove_all(path_, ec) == static_cast<std::uintmax_t>(-1)) {
                // A folder inside that a test made read-only: open it up, then again.
                open_up(path_);
                std::filesystem::remove_all(path_, ec);
            }
        }
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    static void open_up(const std::filesystem::path& p)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(p, ec)))
            return;
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
            open_up(it->path());
    }

    std::string path_;
    pid_t owner_;
};

// The scratch folder of the whole test process, under root (the first call
// decides): made at first use and removed when the process ends, after the
// last test, passed or failed.  For helpers that hand out file names rather
// than keep a fixture.
inline const scratch_dir& process_scratch(const std::string& root = temp_root())
{
    static const scratch_dir dir(root, "zt" + std::to_string(::getpid()) + "_");
    return dir;
}

}  // namespace ztest
