// The table of the maker's site addresses (zanto/core/sites.h).
#include "zanto/core/sites.h"

#include <cstring>
#include <string>

namespace {

constexpr int n_sites = static_cast<int>(site_id::count_);

// Placeholders under the reserved domain "invalid": a lookup of any of them
// fails at once, so nothing leaves the machine until real addresses are set.
const char* const defaults[n_sites] = {
    "http://www.zanto.invalid",          "http://www.zanto.invalid/",
    "http://www.zanto.invalid/updates/", "http://www.zanto.invalid/search/",
    "http://www.zanto.invalid/news/",    "http://www.zanto-journal.invalid/software/",
    "http://www.zanto.invalid/krb/",     "http://software-archive.invalid/",
};

std::string overrides[n_sites];
bool overridden[n_sites] = {};

int index_of(site_id id)
{
    const int i = static_cast<int>(id);
    return i >= 0 && i < n_sites ? i : 0;
}

}  // namespace

const char* site_address(site_id id)
{
    const int i = index_of(id);
    return overridden[i] ? overrides[i].c_str() : defaults[i];
}

void site_setaddress(site_id id, const char* address)
{
    const int i = index_of(id);
    overridden[i] = address != nullptr;
    overrides[i] = address != nullptr ? address : "";
}

bool site_urlat(site_id id, const char* url)
{
    const char* a = site_address(id);
    const std::size_t n = std::strlen(a);
    return n > 0 && url != nullptr && std::strncmp(url, a, n) == 0;
}
