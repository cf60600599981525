// Replay: records read back from a stream reach the devices with the same
// arguments and state as live drawing; header versions, byte orders,
// truncated and damaged data; the replay results as messages.
#include <random>

#include "render_fixture.h"
#include "zanto/render/gprefs.h"
#include "zanto/output/print.h"

using namespace rtest;

namespace {

// Builds a crafted stream byte by byte in a chosen byte order.
struct Crafted {
    bytes data;
    int order = 2;

    Crafted& b(int v)
    {
        data.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Crafted& n(std::uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i) {
            const int shift = order == 2 ? 8 * i : 8 * (size - 1 - i);
            data.push_back(static_cast<unsigned char>(v >> shift));
        }
        return *this;
    }
    Crafted& h(int v) { return n(static_cast<std::uint16_t>(v), 2); }
    Crafted& i(std::int32_t v) { return n(static_cast<std::uint32_t>(v), 4); }
    Crafted& d(double x)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return n(bits, 8);
    }
    Crafted& text(const std::string& t)
    {
        h(static_cast<int>(t.size()) + 1);
        for (char c : t)
            b(static_cast<unsigned char>(c));
        return b(0);
    }
    // Header, the two attributes of every graph, begin (6 x 4 in, 32000 x 21333).
    Crafted& start(int version = 33)
    {
        b(GREC_HEADER).b(0x84).b(version).b(order);
        b(GREC_ATTRIBUTE).b(GREC_A_NATURALLYWHITE).b(0);
        b(GREC_ATTRIBUTE).b(GREC_A_USEPENS).b(1);
        return b(GREC_BEGIN).h(32000).h(21333).d(6).d(4).b(255).b(255).b(255);
    }
};

// A varied body: every kind of argument, a negative short, a text.
void body(Crafted& c)
{
    c.b(GREC_ATTRIBUTE).b(GREC_A_LINERGB).b(10).b(20).b(30);
    c.b(GREC_ATTRIBUTE).b(GREC_A_PENCHANGE);
    c.b(GREC_ATTRIBUTE).b(GREC_A_TEXTANGLE).h(-900);
    c.b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(2).i(100).i(200).i(-300);
    c.b(GREC_ATTRIBUTE).b(GREC_A_XBOUNDS).d(-1.5).d(2.25);
    c.b(GREC_ATTRIBUTE).b(GREC_A_TEXTFONT).text("Helvetica");
    c.b(GREC_LINE).h(1).h(-2).h(30000).h(4);
    c.b(GREC_LINETO).h(7).h(8);
    c.b(GREC_MARKER).h(5).h(6).h(166);
    c.b(GREC_SLEEP).i(250);
    c.b(GREC_TEXT).h(100).h(200).text("axis title");
    c.b(GREC_PIE).h(1000).h(2000).h(300).d(0).d(90.5);
    c.b(GREC_POINTCLOUD).h(3).h(1).h(2).i(10).i(20).i(30).i(-40);
    c.b(GREC_SCATTERVALUE).h(1).h(2).h(3).h(4).text("%9.2f");
    c.b(GREC_SCATTERLABEL).h(1).h(2).h(3).h(4).i(77);
    c.b(GREC_SCATTERWEIGHT).h(1).h(2).h(3).h(4).d(0.5);
}

class ReplayTest : public RenderTest {
protected:
    // A stream over the bytes, read from memory as a recording is.
    void load(grec_stream& s, const bytes& data)
    {
        std::memset(&s, 0, sizeof s);
        ASSERT_LE(data.size(), static_cast<std::size_t>(GREC_BUFSIZE));
        std::memcpy(s.buffer, data.data(), data.size());
        s.lastlength = static_cast<int>(data.size());
        s.byteorder = GREC_BYTEORDER;
        s.mode = GREC_READING;
        grec_readrewind(&s);
    }

    // Replays the bytes record by record into a fresh recording device; the
    // result of the last grec_replayrec.
    int replay(const bytes& data, RecordingDevice& dev)
    {
        grec_stream s;
        load(s, data);
        grec_devclear();
        const int slot = grec_devregister(RecordingDevice::callback, &dev);
        int rc;
        do
            rc = grec_replayrec(&s, grec_readbyte(&s));
        while (rc == 0);
        grec_devrelease(slot);
        return rc;
    }

    static std::vector<std::string> log_of(const RecordingDevice& dev)
    {
        std::vector<std::string> out;
        for (const auto& c : dev.calls)
            out.push_back(std::to_string(c.code) + ": " + c.args);
        return out;
    }
};

TEST_F(ReplayTest, ReplayGivesTheDevicesWhatLiveDrawingGave)
{
    RecordingDevice live;
    grec_devregister(RecordingDevice::callback, &live);
    begin_graph();
    grec_linergb(10, 20, 30);
    grec_penchange();
    grec_textangle(-900);
    const int dash[GREC_DASHLEN] = {2, 100, 200, -300};
    grec_linedash(dash);
    grec_textfont("Helvetica");
    grec_line(1, -2, 30000, 4);
    grec_text(100, 200, "axis title");
    grec_pie(1000, 2000, 300, 0, 90.5);
    const int box[4] = {10, 20, 30, -40};
    grec_pointcloud(3, 1, 2, box);
    grec_marker(5, 6, 166);
    grec_end();
    grec_devclear();

    RecordingDevice back;
    grec_statereset();  // the state a replay starts from, as the live drawing did
    grec_stream* s = stream();
    ASSERT_EQ(grec_rewindread(s), 0);
    grec_devregister(RecordingDevice::callback, &back);
    int rc;
    do
        rc = grec_replayrec(s, grec_readbyte(s));
    while (rc == 0);
    grec_devclear();
    // The test device never says stop: the replay runs into the end of the
    // data, which reaches no device.
    EXPECT_EQ(rc, GREC_RREAD);
    ASSERT_EQ(s->error, GREC_EEND);
    EXPECT_EQ(log_of(back), log_of(live));
    for (std::size_t i = 0; i < live.calls.size() && i < back.calls.size(); ++i)
        EXPECT_EQ(std::vector<int>(back.calls[i].linecolor, back.calls[i].linecolor + 3),
                  std::vector<int>(live.calls[i].linecolor, live.calls[i].linecolor + 3));
}

TEST_F(ReplayTest, EndOfDataWithoutEndRecordIsTruncation)
{
    Crafted c;
    c.start();
    body(c);
    // A record cut inside its arguments.
    Crafted cut = c;
    cut.b(GREC_LINE).h(1).h(2);
    for (const bytes& data : {c.data, cut.data}) {
        RecordingDevice dev;
        EXPECT_EQ(replay(data, dev), GREC_RREAD);
        // Every complete record was applied: the last is scatterweight.
        ASSERT_FALSE(dev.calls.empty());
        EXPECT_EQ(dev.calls.back().code, GREC_SCATTERWEIGHT);
        ASSERT_NE(dev.last(GREC_LINE), nullptr);
        EXPECT_EQ(dev.last(GREC_LINE)->args, "1 -2 30000 4");
    }
    out_capture cap;
    EXPECT_EQ(grec_gpherror(GREC_RREAD, "x.gph"), 692);
    EXPECT_EQ(cap.text(), "error reading gph file\n");
}

TEST_F(ReplayTest, ByteOrderOneGivesTheSameRecords)
{
    Crafted le, be;
    be.order = 1;
    for (Crafted* c : {&le, &be}) {
        c->start();
        body(*c);
        c->b(GREC_END);
    }
    ASSERT_NE(le.data, be.data);
    RecordingDevice a, b;
    a.stop_on = b.stop_on = GREC_END;
    EXPECT_EQ(replay(le.data, a), 1);
    EXPECT_EQ(replay(be.data, b), 1);
    // Only the header's byte-order byte differs.
    ASSERT_EQ(a.calls.size(), b.calls.size());
    EXPECT_EQ(a.calls[0].args, "132 33 2");
    EXPECT_EQ(b.calls[0].args, "132 33 1");
    const auto la = log_of(a), lb = log_of(b);
    EXPECT_EQ(std::vector<std::string>(la.begin() + 1, la.end()), std::vector<std::string>(lb.begin() + 1, lb.end()));
    // The walker, reading the format tables alone, agrees on both.
    const auto walked = walk_many({le.data, be.data});
    ASSERT_TRUE(walked[0].ok) << walked[0].error;
    ASSERT_TRUE(walked[1].ok) << walked[1].error;
    EXPECT_EQ(std::vector<std::string>(walked[0].lines.begin() + 1, walked[0].lines.end()),
              std::vector<std::string>(walked[1].lines.begin() + 1, walked[1].lines.end()));
    // Spot checks of what the device saw: sign extension and the text.
    const auto log = log_of(b);
    EXPECT_NE(std::find(log.begin(), log.end(), "148: 12 -900"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "150: 100 200 10 \"axis title\""), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "148: 20 2 100 200 -300"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "152: 1 2 3 4 \"%9.2f\""), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "153: 1 2 3 4 77"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "154: 1 2 3 4 0.5"), log.end());
}

TEST_F(ReplayTest, HeaderVersions)
{
    const struct {
        int version;
        int rc;
    } cases[] = {
        {0, 1},
        {8, 1},
        {33, 1},
        {1, GREC_ROLDFORMAT},
        {7, GREC_ROLDFORMAT},
        {9, GREC_ROLDFORMAT},
        {32, GREC_ROLDFORMAT},
        {34, GREC_RUPDATED},
        {64, GREC_RUPDATED},
        {65, GREC_RNEWER},
        {255, GREC_RNEWER},
    };
    for (const auto& k : cases) {
        Crafted c;
        c.start(k.version).b(GREC_END);
        RecordingDevice dev;
        dev.stop_on = GREC_END;
        EXPECT_EQ(replay(c.data, dev), k.rc) << "version " << k.version;
        // A refused header reaches no device.
        EXPECT_EQ(dev.calls.empty(), k.rc != 1) << "version " << k.version;
    }
    Crafted bad;
    bad.b(GREC_HEADER).b(0x85).b(33).b(2).b(GREC_END);
    RecordingDevice dev;
    EXPECT_EQ(replay(bad.data, dev), GREC_RNOTGPH);
    Crafted unknown;
    unknown.start().b(200);
    EXPECT_EQ(replay(unknown.data, dev), GREC_RNOTGPH);
}

// The extents of a begin record are what fitting 32000 x 32000 units to a
// page of 0.5 to 20 inches a side gives: 800 to 32000 on either side.  Others
// are damaged data; a record of a tiny extent made lines reaching far beyond
// the drawing cost minutes to stroke.
TEST_F(ReplayTest, BeginExtentsWithinWhatTheCommandsWrite)
{
    const struct {
        int width, height;
        int rc;
    } cases[] = {
        {32000, 21333, 1},
        {32000, 800, 1},
        {800, 32000, 1},
        {800, 800, 1},
        {32000, 32000, 1},
        {125, 125, GREC_RREAD},
        {32000, 799, GREC_RREAD},
        {1, 32000, GREC_RREAD},
        {32001, 32000, GREC_RREAD},
        {32000, 32767, GREC_RREAD},
        {0, 32000, GREC_RREAD},
    };
    for (const auto& k : cases) {
        Crafted c;
        c.b(GREC_HEADER).b(0x84).b(33).b(2);
        c.b(GREC_BEGIN).h(k.width).h(k.height).d(20).d(20).b(255).b(255).b(255);
        c.b(GREC_LINE).h(1).h(2).h(3).h(4).b(GREC_END);
        RecordingDevice dev;
        dev.stop_on = GREC_END;
        EXPECT_EQ(replay(c.data, dev), k.rc) << k.width << " x " << k.height;
        // A refused begin reaches no device, and nothing after it does.
        if (k.rc != 1) {
            EXPECT_EQ(dev.last(GREC_BEGIN), nullptr);
        }
    }
}

TEST_F(ReplayTest, ReplayResultsAsMessages)
{
    const struct {
        int code;
        const char* name;
        int rc;
        const char* text;
    } cases[] = {
        {1, "a.gph", 0, ""},
        {6000, "a.gph", 610, "a.gph not Zanto gph format\n"},
        {6000, nullptr, 610, "graph not Zanto gph format\n"},
        {6001, "a.gph", 610,
         "a.gph old gph format; type graph using oldfile, saving(newfile) to convert to\nmodern format\n"},
        {6002, nullptr, 610,
         "gph file is from an updated version of Zanto 8; type update all to obtain the\nlatest updates\n"},
        {6003, "b.gph", 610, "b.gph is from a newer release of Zanto\n"},
        {6004, "c.gph", 610, "c.gph is an as-is file; use -graph use- to open it\n"},
        {6005, nullptr, 610, "gph file is not an as-is file; use -graph7 using- to open it\n"},
        {691, "a.gph", 692, "error reading gph file\n"},
        {0, "a.gph", 692, "error reading gph file\n"},
    };
    for (const auto& k : cases) {
        out_capture cap;
        out_class = OUT_TEXT;
        EXPECT_EQ(grec_gpherror(k.code, k.name), k.rc) << k.code;
        EXPECT_EQ(cap.text(), k.text) << k.code;
        EXPECT_EQ(out_class, OUT_TEXT) << "the class is put back";
    }
}

TEST_F(ReplayTest, AttributeArgumentsAndBounds)
{
    // An unknown sub-kind reads nothing: the next byte is an opcode.
    {
        Crafted c;
        c.start().b(GREC_ATTRIBUTE).b(40).b(GREC_MOVETO).h(3).h(4).b(GREC_END);
        RecordingDevice dev;
        dev.stop_on = GREC_END;
        EXPECT_EQ(replay(c.data, dev), 1);
        ASSERT_NE(dev.last(GREC_MOVETO), nullptr);
        EXPECT_EQ(dev.last(GREC_MOVETO)->args, "3 4");
    }
    // A dash of n = -1 reads no ints.
    {
        Crafted c;
        c.start().b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(-1).b(GREC_POINT).h(9).h(10).b(GREC_END);
        RecordingDevice dev;
        dev.stop_on = GREC_END;
        EXPECT_EQ(replay(c.data, dev), 1);
        EXPECT_EQ(grec_state.dash[0], -1);
        ASSERT_NE(dev.last(GREC_POINT), nullptr);
        EXPECT_EQ(dev.last(GREC_POINT)->args, "9 10");
    }
    // Counts beyond what their fields hold end the replay as damaged data,
    // without writing past grec_args (the sanitizers watch).
    const auto damaged = [](auto add) {
        Crafted c;
        c.start();
        add(c);
        for (int k = 0; k < 600; ++k)
            c.b('A');
        return c.data;
    };
    const std::vector<bytes> cases = {
        damaged([](Crafted& c) {
            c.b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(25);
            for (int k = 0; k < 26; ++k)
                c.i(7);
        }),
        damaged([](Crafted& c) { c.b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(20); }),
        damaged([](Crafted& c) { c.b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(-2); }),
        damaged([](Crafted& c) { c.b(GREC_CTEXT).h(505); }),
        damaged([](Crafted& c) { c.b(GREC_TEXT).h(1).h(2).h(-3); }),
        damaged([](Crafted& c) { c.b(GREC_SCATTERVALUE).h(1).h(2).h(3).h(4).h(13); }),
        damaged([](Crafted& c) { c.b(GREC_ATTRIBUTE).b(GREC_A_TEXTFONT).h(129); }),
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        RecordingDevice dev;
        EXPECT_EQ(replay(cases[k], dev), GREC_RREAD) << "case " << k;
        EXPECT_EQ(dev.calls.back().code, GREC_BEGIN) << "case " << k;
    }
    // The largest counts that fit are read whole.
    Crafted c;
    c.start();
    c.b(GREC_ATTRIBUTE).b(GREC_A_LINEDASH).h(GREC_DASHMAX);
    for (int k = 0; k <= GREC_DASHMAX; ++k)
        c.i(k + 1);
    c.b(GREC_CTEXT).text(std::string(GREC_TEXTMAX, 't'));
    c.b(GREC_ATTRIBUTE).b(GREC_A_TEXTFONT).text(std::string(GREC_FONTMAX, 'f'));
    c.b(GREC_SCATTERVALUE).h(1).h(2).h(3).h(4).text("%11.0000000");
    c.b(GREC_END);
    RecordingDevice dev;
    dev.stop_on = GREC_END;
    EXPECT_EQ(replay(c.data, dev), 1);
    EXPECT_EQ(grec_state.dash[GREC_DASHLEN - 1], GREC_DASHMAX + 1);
    EXPECT_EQ(grec_args.textlength, GREC_TEXTMAX);
    EXPECT_EQ(std::strlen(grec_state.fontname), static_cast<std::size_t>(GREC_FONTMAX));
    EXPECT_STREQ(grec_args.format, "%11.0000000");
}

TEST_F(ReplayTest, TheReplayLoopDrivesOneDevice)
{
    begin_graph();
    grec_line(1, 2, 3, 4);
    grec_end();
    RecordingDevice dev;
    dev.stop_on = GREC_END;
    EXPECT_EQ(grec_replay(grwin_current, stream(), RecordingDevice::callback, &dev, true), 1);
    ASSERT_GE(dev.calls.size(), 3u);
    EXPECT_EQ(dev.calls.front().code, GREC_DEVBEGIN);
    EXPECT_EQ(dev.calls.back().code, GREC_DEVEND);
    EXPECT_EQ(dev.calls[dev.calls.size() - 2].code, GREC_END);
    // The slot was released, and the graph object's own device (drawing
    // nothing while no canvas is attached) stops at the end record.
    EXPECT_EQ(grec_rec.devtab[0].callback, nullptr);
    EXPECT_EQ(grec_replay(grwin_current, stream(), grwin_current->device.callback, grwin_current->device.data, false),
              1);
    // A stream that recorded nothing usable replays nothing.
    grec_stream idle{};
    idle.mode = GREC_IDLE;
    EXPECT_EQ(grec_replay(grwin_current, &idle, RecordingDevice::callback, &dev, false), GREC_RNOTHING);
}

// An as-is file opened as a stream: records that straddle the 16 KB
// buffer are read whole across refills.
TEST_F(ReplayTest, ReplayFromAFileAcrossBuffers)
{
    Crafted c;
    c.order = 1;
    c.start();
    constexpr int kLines = 5000;  // 45 KB: three refills
    std::int64_t expected = 0;
    for (int k = 0; k < kLines; ++k) {
        c.b(GREC_LINE).h(k).h(-k).h(2 * k).h(3);
        expected += k - k + 2 * k + 3;
        if (k % 700 == 0)
            c.b(GREC_ATTRIBUTE).b(GREC_A_TEXTFONT).text(std::string(static_cast<std::size_t>(k % 120), 'f'));
    }
    c.b(GREC_END);
    const std::string path = dir + "lines.gph";
    write_file(path, c.data);
    grec_stream s{};
    s.namedfile = 1;
    ASSERT_EQ(grec_streamopen(&s, path.c_str()), 0);
    struct Sum {
        std::int64_t sum = 0;
        int lines = 0;
        static int cb(void* data, int code)
        {
            auto* d = static_cast<Sum*>(data);
            if (code == GREC_LINE) {
                d->sum += grec_args.x1 + grec_args.y1 + grec_args.x2 + grec_args.y2;
                ++d->lines;
            }
            return code == GREC_END;
        }
    } sum;
    EXPECT_EQ(grec_replay(grwin_current, &s, &Sum::cb, &sum, false), 1);
    EXPECT_EQ(sum.lines, kLines);
    EXPECT_EQ(sum.sum, expected);
    EXPECT_EQ(s.byteorder, 1);
    grec_streamdelete(&s);
    EXPECT_TRUE(read_file(path).size() == c.data.size()) << "the file itself is kept";
}

// Mutated streams: whatever the bytes, a replay ends with one of its results
// and writes nothing out of bounds (the sanitizers watch).
TEST_F(ReplayTest, MutatedStreamsNeverCrash)
{
    Crafted base;
    base.start();
    body(base);
    base.b(GREC_END);
    std::mt19937 rng(20261214);
    for (int round = 0; round < 12000; ++round) {
        bytes data = base.data;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % data.size();
            switch (rng() % 4) {
            case 0: data[at] = static_cast<unsigned char>(rng()); break;
            case 1: data.erase(data.begin() + static_cast<long>(at)); break;
            case 2: data.insert(data.begin() + static_cast<long>(at), static_cast<unsigned char>(rng())); break;
            default: data[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
            }
            if (data.empty())
                data.push_back(GREC_HEADER);
        }
        RecordingDevice dev;
        dev.stop_on = GREC_END;
        const int rc = replay(data, dev);
        EXPECT_TRUE(rc == 1 || rc == GREC_RREAD || (rc >= GREC_RNOTGPH && rc <= GREC_RNEWER)) << rc;
        EXPECT_GE(grec_state.dash[0], -1);
        EXPECT_LE(grec_state.dash[0], GREC_DASHMAX);
    }
}

}  // namespace
