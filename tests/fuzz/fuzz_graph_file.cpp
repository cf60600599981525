// Graph files from the fuzzer's bytes: drawn as an as-is file (`_asis
// use`), as an old-graph file (`graph7 using`, rescaled into a page) and
// translated to PostScript and to a Windows metafile (the record replay of
// a .gph file).  A damaged file must end with a return code.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zfuzz::start();
    const std::string f = zfuzz::write("f.gph", data, size);
    const std::string out = zfuzz::folder() + "/out";
    zfuzz::exec("_asis use \"" + f + "\"");
    zfuzz::exec("graph7 using \"" + f + "\"");
    for (const char* ext : {".eps", ".wmf", ".emf"})
        zfuzz::exec("translate \"" + f + "\" \"" + out + ext + "\", replace");
    return 0;
}
