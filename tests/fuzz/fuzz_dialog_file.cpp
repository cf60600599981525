// Dialog files from the fuzzer's bytes: the reader parses `fz.dlg` into its
// class objects, which are dropped again.
#include "dlg_file.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zfuzz::start();
    zfuzz::write("fz.dlg", data, size);
    {
        dlg_parse p;
        p.fname = "fz";
        p.iname = "fz_dlg";
        out_capture cap(255);
        dlgf_parse(p);
    }
    cls_reset();
    return 0;
}
