// Private helpers of the allocator, visible to its tests.
#pragma once
#include <string>

// The text of the tracking-table listing that mem_tracklist prints.
std::string mem_tracktext(const void* dataarea);
