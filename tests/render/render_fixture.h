// Shared helpers of the recorder tests: a private temporary directory for the
// stream's spill file, a recording test device, and the record walker (a
// Python reading of the record format tables) run over the bytes a test
// produced.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/paths.h"
#include "zanto/platform/settings.h"
#include "support/scratch_dir.h"

namespace rtest {

using bytes = std::vector<unsigned char>;

inline std::string fmt_double(double x)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// The grec_args fields that the record of an opcode sets, as one line.
inline std::string describe_args(int code)
{
    const grec_args_t& a = grec_args;
    std::ostringstream o;
    switch (code) {
    case GREC_HEADER: o << int(a.header[0]) << ' ' << int(a.header[1]) << ' ' << int(a.header[2]); break;
    case GREC_BEGIN:
        o << a.width << ' ' << a.height << ' ' << fmt_double(a.xsize) << ' ' << fmt_double(a.ysize) << ' ' << a.red
          << ' ' << a.green << ' ' << a.blue;
        break;
    case GREC_LINE:
    case GREC_RECT: o << a.x1 << ' ' << a.y1 << ' ' << a.x2 << ' ' << a.y2; break;
    case GREC_LINETO:
    case GREC_RLINETO: o << a.x2 << ' ' << a.y2; break;
    case GREC_MOVETO:
    case GREC_RMOVETO:
    case GREC_POINT: o << a.x1 << ' ' << a.y1; break;
    case GREC_MARKER: o << a.x1 << ' ' << a.y1 << ' ' << a.size; break;
    case GREC_SLEEP: o << a.milliseconds; break;
    case GREC_CTEXT: o << a.textlength << " \"" << a.text << '"'; break;
    case GREC_TEXT: o << a.x1 << ' ' << a.y1 << ' ' << a.textlength << " \"" << a.text << '"'; break;
    case GREC_PIE:
        o << a.x1 << ' ' << a.y1 << ' ' << a.size << ' ' << fmt_double(a.angle1) << ' ' << fmt_double(a.angle2);
        break;
    case GREC_POINTCLOUD:
        o << a.serset << ' ' << a.xvar << ' ' << a.yvar << ' ' << a.box[0] << ' ' << a.box[1] << ' ' << a.box[2] << ' '
          << a.box[3];
        break;
    case GREC_POLYBEGIN:
    case GREC_POLYEND: o << "inpolygon " << int(a.inpolygon); break;
    case GREC_SCATTER:
    case GREC_SCATTERLINE: o << a.serset << ' ' << a.xvar << ' ' << a.yvar; break;
    case GREC_SCATTERVALUE:
        o << a.serset << ' ' << a.xvar << ' ' << a.yvar << ' ' << a.variable << " \"" << a.format << '"';
        break;
    case GREC_SCATTERLABEL:
        o << a.serset << ' ' << a.xvar << ' ' << a.yvar << ' ' << a.variable << ' ' << a.object;
        break;
    case GREC_SCATTERWEIGHT:
        o << a.serset << ' ' << a.xvar << ' ' << a.yvar << ' ' << a.variable2 << ' ' << fmt_double(a.scale);
        break;
    case GREC_ATTRIBUTE: {
        o << a.subkind;
        auto rgb = [&] { o << ' ' << a.red << ' ' << a.green << ' ' << a.blue; };
        auto d = [&](double v) { o << ' ' << fmt_double(v); };
        switch (a.subkind) {
        case 1: o << ' ' << int(a.symbol); break;
        case 2: o << ' ' << a.size; break;
        case 3: o << ' ' << int(a.pen); break;
        case 4:
        case 6:
        case 10: rgb(); break;
        case 7: d(a.filllevel); break;
        case 8: o << ' ' << int(a.fillpattern); break;
        case 11: d(a.textsize); break;
        case 12: o << ' ' << a.textangle; break;
        case 13:
        case 14: o << ' ' << int(a.alignment); break;
        case 16: d(a.xalpha); break;
        case 17: d(a.xbeta); break;
        case 18: d(a.yalpha); break;
        case 19: d(a.ybeta); break;
        case 20:
            for (int i = 0; i <= a.dash[0] + 1; ++i)
                o << ' ' << a.dash[i];
            break;
        case 21: o << ' ' << int(a.connecttype); break;
        case 22: o << ' ' << int(a.connectmissing); break;
        case 23: d(a.linewidth); break;
        case 24: d(a.gbeta); break;
        case 25: d(a.jitter); break;
        case 26: d(a.jitterseed); break;
        case 27:
        case 28:
            d(a.bounds[0]);
            d(a.bounds[1]);
            break;
        case 29:
        case 30: o << ' ' << int(a.metric); break;
        case 31: o << " \"" << a.fontname << '"'; break;
        case 32: o << ' ' << int(a.naturallywhite); break;
        case 33: o << ' ' << int(a.usepens); break;
        default: break;
        }
        break;
    }
    default: break;
    }
    return o.str();
}

// A device that logs every call with the argument fields of its opcode and
// answers `answer` to the opcode `stop_on` (0 to everything else).
struct RecordingDevice {
    struct Call {
        int code;
        std::string args;
        int linecolor[3];  // the mirrored state as the device saw it
        int width;
    };
    std::vector<Call> calls;
    int stop_on = -1;
    int answer = 1;

    static int callback(void* data, int code)
    {
        auto* d = static_cast<RecordingDevice*>(data);
        Call c{code,
               describe_args(code),
               {grec_state.linecolor[0], grec_state.linecolor[1], grec_state.linecolor[2]},
               grec_state.width};
        d->calls.push_back(c);
        return code == d->stop_on ? d->answer : 0;
    }
    bool saw(int code) const
    {
        for (const Call& c : calls)
            if (c.code == code)
                return true;
        return false;
    }
    const Call* last(int code) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

// The walker's reading of one stream: its records, or the reason it is
// malformed.
struct WalkResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> lines;
};

// The recorder tests work in a private temporary directory, on the process's
// graph object with a fresh stream, default state and an empty device table.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_paths = paths_state;
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path() + "/";
        paths_state.tmpdir = dir;
        paths_state.marker = false;
        paths_state.instance = 0;
        paths_state.init_done = true;

        grwin_startup();
        std::memset(&grwin_current->stream, 0, sizeof grwin_current->stream);
        std::memset(&grec_args, 0, sizeof grec_args);
        grec_devclear();
        grec_statereset();
        grec_rec.force = false;
        grec_rec.gphfd = -1;
        grec_rec.outfile = nullptr;
        grec_rec.jitterstate = 1001;
        grec_state.fontname[0] = '\0';
        grec_state.naturallywhite = grec_state.usepens = 0;
        grec_state.xmetric = grec_state.ymetric = 1;
        grec_hooks = grec_hooks_t{};
        saved_curscm = settings.curscm;
        settings.curscm.clear();
    }
    void TearDown() override
    {
        grec_streamdelete(&grwin_current->stream);
        std::memset(&grwin_current->stream, 0, sizeof grwin_current->stream);
        grec_outdone();
        grec_rec.outrc = 0;
        grec_rec.gphfd = -1;
        grec_devclear();
        grec_hooks = grec_hooks_t{};
        settings.curscm = saved_curscm;
        paths_state = saved_paths;
    }

    grec_stream* stream() { return &grwin_current->stream; }

    std::string spill_name() const { return dir + "ZAG00000000.tmp"; }

    // Everything the stream holds, read back once; the read must end with
    // error 5 at the end of the data.
    bytes read_back(grec_stream* s)
    {
        bytes out;
        EXPECT_EQ(grec_rewindread(s), 0);
        for (int b; (b = grec_readbyte(s)) >= 0;)
            out.push_back(static_cast<unsigned char>(b));
        EXPECT_EQ(s->error, GREC_EEND);
        return out;
    }

    void write_file(const std::string& path, const bytes& data)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    bytes read_file(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    // Runs the record walker once over several streams (one interpreter
    // start for a whole table of cases).
    std::vector<WalkResult> walk_many(const std::vector<bytes>& streams)
    {
        std::string cmd = std::string("'") + PYTHON3_EXE + "' '" + GREC_WALKER + "'";
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const std::string path = dir + "walk" + std::to_string(i) + ".gph";
            write_file(path, streams[i]);
            cmd += " '" + path + "'";
        }
        cmd += " 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            ::pclose(p);
        }
        std::vector<WalkResult> results;
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("== ", 0) == 0) {
                results.emplace_back();
                results.back().ok = true;
            } else if (results.empty()) {
                ADD_FAILURE() << "walker: " << l;
            } else if (l.rfind("!! ", 0) == 0) {
                results.back().ok = false;
                results.back().error = l.substr(3);
            } else {
                results.back().lines.push_back(l);
            }
        }
        EXPECT_EQ(results.size(), streams.size()) << out;
        results.resize(streams.size());
        return results;
    }

    WalkResult walk(const bytes& data) { return walk_many({data})[0]; }

    // The records of the current graph as the walker reads them; the stream
    // must be a complete graph.
    std::vector<std::string> walk_current()
    {
        const WalkResult r = walk(read_back(stream()));
        EXPECT_TRUE(r.ok) << r.error;
        return r.lines;
    }

    // A gdi graph of 6 x 4 inches on white (its first four records: header,
    // naturally white, use pens, begin).
    void begin_graph() { grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 1); }

    paths_state_t saved_paths;
    std::string saved_curscm;
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "grec"};
    std::string dir;
};

}  // namespace rtest
