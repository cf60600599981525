// Lookup of the embedded page files by exact name.
#include "web_assets.h"

extern const web_assetfile web_assetfiles[];
extern const std::size_t web_nassetfiles;

// Compares whole names, case included, and returns a pointer into the table, which the caller must
// not free.
const web_assetfile* web_asset(const std::string& name)
{
    for (std::size_t i = 0; i < web_nassetfiles; ++i)
        if (name == web_assetfiles[i].name)
            return &web_assetfiles[i];
    return nullptr;
}

const char* web_contenttype(const std::string& name)
{
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        // The size test comes first: for a name shorter than the extension the subtraction would
        // wrap and compare would throw.
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".html"))
        return "text/html; charset=utf-8";
    if (ends(".js"))
        return "text/javascript; charset=utf-8";
    if (ends(".css"))
        return "text/css; charset=utf-8";
    if (ends(".png"))
        return "image/png";
    // Extensions match by case, so "A.PNG" ends up here too.
    return "application/octet-stream";
}
