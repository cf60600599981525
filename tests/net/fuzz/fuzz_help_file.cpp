// Fuzz target of the help-file reader: the bytes as a help file, read line
// by line (every usual line end, tabs expanded, long lines cut, INCLUDE
// lines followed along the ado path) and rendered as qtx markup.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "zanto/output/print.h"
#include "zanto/help/help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::folder();
    out_capture shown;
    help_file f;
    f.bytes.assign(reinterpret_cast<const char*>(data), size);
    help_printfile(f, 0);
    return 0;
}
