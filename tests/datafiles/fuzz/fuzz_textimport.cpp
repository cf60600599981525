// Text data: the first byte chooses the reader (insheet, infile of free
// format text, infile of a dictionary), the rest is the file it reads.
#include "fuzz_common.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"

int cmd_insheet(int);
int cmd_infile(int);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    zfuzz::start_data();
    if (n == 0)
        return 0;
    ds_clear(true);
    switch (data[0] % 4) {
    case 0:
        zfuzz::put(zfuzz::file("f.raw"), data + 1, n - 1);
        zfuzz::run(cmd_insheet, "using \"" + zfuzz::file("f.raw") + "\", clear");
        break;
    case 1:
        zfuzz::put(zfuzz::file("f.raw"), data + 1, n - 1);
        zfuzz::run(cmd_insheet, "a b c using \"" + zfuzz::file("f.raw") + "\", clear comma names");
        break;
    case 2:
        zfuzz::put(zfuzz::file("f.raw"), data + 1, n - 1);
        zfuzz::run(cmd_infile, "a b str8 c using \"" + zfuzz::file("f.raw") + "\", clear");
        break;
    default:
        zfuzz::put(zfuzz::file("f.dct"), data + 1, n - 1);
        zfuzz::run(cmd_infile, "using \"" + zfuzz::file("f.dct") + "\", clear");
        break;
    }
    ds_clear(true);
    return 0;
}
