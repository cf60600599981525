// The graph recorder against a plain loop: 10 million line records are
// recorded (through the 16 KB stream buffer and its spill file) and replayed
// into a device that sums their coordinates; the plain loop writes the same
// bytes through a buffer of the same size to a file with write(), reads them
// back with read() and sums the same coordinates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

namespace {

// Writes 10 million line records and reads them back, once through the graph recorder and once
// through a hand-written buffer. Both sides generate coordinates with line_x() and line_y() and
// report the total as the counter "sum", so equal counters show that the same data came back. On
// the recorder side replay() decodes the stream into grec_args, and grec_apply() passes each
// record to a SumDevice. Each benchmark makes its own scratch directory and removes it at the end.
constexpr int kLines = 10000000;

// The trailing slash is part of the result, because callers append file names directly.
std::string scratch_dir()
{
    const char* t = plat_getenv("TMPDIR");
    std::string d = std::string(t && *t ? t : "/tmp") + "/zanto_bench_grec_" + std::to_string(plat_getpid()) + "/";
    plat_mkdir(d.c_str());
    return d;
}

// The mask keeps values within 0 to 32767, so they survive the trip through a signed 16-bit field.
// For i = 100000, line_x gives 1696 and line_y gives 12500, so that line adds 2 * (1696 + 12500) =
// 28392 to the sum.
int line_x(int i) { return i & 0x7fff; }
int line_y(int i) { return (i >> 3) & 0x7fff; }

// The callback is static, so the device reaches its own sum through the data pointer given at
// registration. It returns non-zero only for GREC_END, and replay() stops when grec_apply()
// returns non-zero.
struct SumDevice {
    std::int64_t sum = 0;
    static int callback(void* data, int code)
    {
        if (code == GREC_LINE) {
            auto* d = static_cast<SumDevice*>(data);
            d->sum += grec_args.x1 + grec_args.y1 + grec_args.x2 + grec_args.y2;
        }
        return code == GREC_END;
    }
};

// Reads the records of a recording made of lines back from the stream and
// applies each one, as a replay does.
std::int64_t replay(grec_stream* s, SumDevice& dev)
{
    if (grec_rewindread(s))
        return -1;
    const int slot = grec_devregister(&SumDevice::callback, &dev);
    for (;;) {
        const int op = grec_readbyte(s);
        // The byte after an operand is taken as the next opcode, so every branch must consume its
        // whole record, even bytes it has no use for. The byte order is stored in the stream here,
        // ahead of the multi-byte reads that follow.
        if (op == GREC_HEADER) {
            grec_readbyte(s);
            grec_readbyte(s);
            s->byteorder = static_cast<unsigned char>(grec_readbyte(s));
        } else if (op == GREC_ATTRIBUTE) {
            grec_args.subkind = grec_readbyte(s);
            grec_readbyte(s);
        } else if (op == GREC_BEGIN) {
            grec_args.width = grec_readshort(s);
            grec_args.height = grec_readshort(s);
            grec_args.xsize = grec_readdouble(s);
            grec_args.ysize = grec_readdouble(s);
            grec_args.red = grec_readbyte(s);
            grec_args.green = grec_readbyte(s);
            grec_args.blue = grec_readbyte(s);
        } else if (op == GREC_LINE) {
            grec_args.x1 = grec_readshort(s);
            grec_args.y1 = grec_readshort(s);
            grec_args.x2 = grec_readshort(s);
            grec_args.y2 = grec_readshort(s);
        } else if (op != GREC_END) {
            // An unknown opcode ends the replay without being applied, since its length is not
            // known here.
            break;
        }
        grec_args.opcode = op;
        if (grec_apply(op))
            break;
    }
    // The device belongs to the caller and goes out of scope after each pass, so its registration
    // must not outlive this call.
    grec_devrelease(slot);
    return dev.sum;
}

void BM_recorder(benchmark::State& state)
{
    const std::string dir = scratch_dir();
    paths_state.tmpdir = dir;
    paths_state.instance = 0;
    paths_state.init_done = true;
    grec_devclear();
    grec_statereset();
    grwin_startup();
    std::int64_t sum = 0;
    for (auto _ : state) {
        grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 1);
        for (int i = 0; i < kLines; ++i)
            grec_line(line_x(i), line_y(i), line_y(i), line_x(i));
        grec_end();
        // A fresh device per pass makes the counter the sum of one pass, not of all three.
        SumDevice dev;
        sum = replay(&grwin_current->stream, dev);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["sum"] = static_cast<double>(sum);
    // The stream's file has to go first, because a directory must be empty to be removed.
    grec_streamdelete(&grwin_current->stream);
    plat_rmdir(dir.c_str());
}
BENCHMARK(BM_recorder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bytes through a plain 16 KB buffer, write() and read().
void BM_plain_loop(benchmark::State& state)
{
    const std::string dir = scratch_dir();
    const std::string path = dir + "plain.tmp";
    std::int64_t sum = 0;
    for (auto _ : state) {
        const int fd = plat_open(path.c_str(), PLAT_RDWR | PLAT_CREATE | PLAT_TRUNC | PLAT_PRIVATE);
        std::vector<unsigned char> buf(GREC_BUFSIZE);
        std::size_t n = 0;
        // Stores the low byte first, the order in which the reading loop puts the bytes together.
        auto put16 = [&](int v) {
            buf[n++] = static_cast<unsigned char>(v);
            buf[n++] = static_cast<unsigned char>(v >> 8);
        };
        for (int i = 0; i < kLines; ++i) {
            // A record is 9 bytes: the opcode and four 16-bit values. A 16,384-byte buffer holds
            // 1,820 whole records with 4 bytes spare, so records are not split between writes and
            // the final GREC_END still fits.
            if (n + 9 > buf.size()) {
                plat_write(fd, buf.data(), n);
                n = 0;
            }
            buf[n++] = GREC_LINE;
            put16(line_x(i));
            put16(line_y(i));
            put16(line_y(i));
            put16(line_x(i));
        }
        buf[n++] = GREC_END;
        plat_write(fd, buf.data(), n);
        plat_seek(fd, 0, 0);
        sum = 0;
        std::size_t have = 0, pos = 0;
        for (bool done = false; !done;) {
            // Reads do not end on record boundaries. After a full first read 4 bytes remain; they
            // move to the front and the next read fills in behind them.
            if (have - pos < 9) {
                std::memmove(buf.data(), buf.data() + pos, have - pos);
                have -= pos;
                pos = 0;
                const long r = plat_read(fd, buf.data() + have, buf.size() - have);
                if (r > 0)
                    have += static_cast<std::size_t>(r);
            }
            // Reached at the GREC_END byte, or when the file has no more data.
            if (pos >= have || buf[pos] != GREC_LINE) {
                done = true;
                continue;
            }
            const unsigned char* p = buf.data() + pos + 1;
            // Bytes 0xA0 0x06 give 0x06A0 = 1696; the cast restores the sign of a 16-bit value.
            for (int k = 0; k < 4; ++k)
                sum += static_cast<std::int16_t>(p[2 * k] | (p[2 * k + 1] << 8));
            pos += 9;
        }
        plat_close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["sum"] = static_cast<double>(sum);
    plat_unlink(path.c_str());
    plat_rmdir(dir.c_str());
}
BENCHMARK(BM_plain_loop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
