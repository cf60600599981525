// The page's files, embedded in the binary at build time (a CMake script
// writes web_assets_data.cpp from src/webui/assets/).  Nothing else is served.
#pragma once
#include <cstddef>
#include <string>

struct web_assetfile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
// The embedded file of that exact name, or nullptr.
const web_assetfile* web_asset(const std::string& name);
// Its Content-Type from the name's extension.
const char* web_contenttype(const std::string& name);
