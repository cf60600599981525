// Transport files: the input is split by its first byte into a data file and
// the value-label file "formats.xpf" beside it, which fdadescribe and
// fdause read.  Whatever the bytes, the readers end with a return code.
#include "fuzz_common.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"

int cmd_fdause(int);
int cmd_fdadescribe(int);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    zfuzz::start_data();
    if (n == 0)
        return 0;
    const std::size_t split = 1 + std::size_t(data[0]) * (n - 1) / 255;
    zfuzz::put(zfuzz::file("f.xpt"), data + 1, split - 1);
    zfuzz::put(zfuzz::file("formats.xpf"), data + split, n - split);
    const std::string name = "\"" + zfuzz::file("f.xpt") + "\"";
    ds_clear(true);
    zfuzz::run(cmd_fdadescribe, name);
    zfuzz::run(cmd_fdause, name + ", clear");
    ds_clear(true);
    return 0;
}
