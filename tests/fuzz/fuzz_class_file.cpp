// Class files from the fuzzer's bytes: the class `fz` is loaded by making an
// instance of it, described, and the class store emptied again.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zfuzz::start();
    zfuzz::write("fz.class", data, size);
    zfuzz::exec(".fzobj = .fz.new");
    zfuzz::exec("classutil describe .fzobj");
    zfuzz::exec("class free");
    cls_reset();
    return 0;
}
