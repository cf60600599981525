// Another local user for the tests of what one user can plant for another:
// run as root, the other user is nobody.  A folder open to all with the
// sticky bit is where they plant their entries.  Header only.
#pragma once
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace ztest {

struct other_user {
    uid_t uid;
    gid_t gid;
    // Makes the entry at path (a link itself, not what it leads to) theirs.
    bool owns(const std::string& path) const { return ::lchown(path.c_str(), uid, gid) == 0; }
};

// The user nobody when the test runs as root (which may give it entries),
// else none: the caller skips.
inline std::optional<other_user> other_user_as_root()
{
    const passwd* p = ::getpwnam("nobody");
    if (::geteuid() != 0 || p == nullptr)
        return std::nullopt;
    return other_user{p->pw_uid, p->pw_gid};
}

// Makes a folder open to all with the sticky bit (as /tmp is).
inline bool make_shared_folder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 && ::chmod(path.c_str(), 01777) == 0;
}

}  // namespace ztest
