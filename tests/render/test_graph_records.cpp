// The recorder's records: the bytes of every record function read by the
// record walker, the begin sequence, attribute de-duplication, the device
// table and its callback contract, naturally white from the scheme, and the
// as-is .gph writer.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <map>

#include "render_fixture.h"

namespace {

using rtest::bytes;
using rtest::RecordingDevice;

class GraphRecords : public rtest::RenderTest {};

// One record checked from both ends: device is what the callback finds in grec_args when the
// record is offered, walked is how the walker reads the stored bytes back. Both show the values
// after narrowing to the record's field sizes.
struct RecordCase {
    const char* name;
    std::function<int()> call;
    int code;            // the opcode the device receives
    const char* walked;  // the walker's line for the record
    const char* device;  // the grec_args fields the device sees
};

TEST_F(GraphRecords, EveryRecordFunctionWritesTheFormatsBytes)
{
    const int box[4] = {10, 20, 30, 40};
    // The 55 lies behind the closing 0 and must not be recorded: the expected record stops at 2 0
    // 100 0, although the 0 in second place does not end it.
    const int dash[GREC_DASHLEN] = {2, 0, 100, 0, 55};
    // Some arguments are too large on purpose. Coordinates are stored in 16 bits, so 70000 becomes
    // 70000 - 65536 = 4464, and colour parts in one byte, so 300 becomes 300 - 256 = 44. The
    // device is given the narrowed values too, the same numbers a later reading finds.
    const RecordCase cases[] = {
        {"line", [] { return grec_line(1, -2, 32000, 70000); }, 48, "48 1 -2 32000 4464", "1 -2 32000 4464"},
        {"rect", [] { return grec_rect(0, 0, 100, 200); }, 51, "51 0 0 100 200", "0 0 100 200"},
        {"lineto", [] { return grec_lineto(5, 6); }, 49, "49 5 6", "5 6"},
        {"rlineto", [] { return grec_rlineto(-7, 8); }, 57, "57 -7 8", "-7 8"},
        {"moveto", [] { return grec_moveto(9, 10); }, 50, "50 9 10", "9 10"},
        {"rmoveto", [] { return grec_rmoveto(-1, -1); }, 58, "58 -1 -1", "-1 -1"},
        {"point", [] { return grec_point(3, 4); }, 52, "52 3 4", "3 4"},
        {"marker", [] { return grec_marker(3, 4, 250); }, 61, "61 3 4 250", "3 4 250"},
        {"cpoint", [] { return grec_cpoint(); }, 55, "55", ""},
        {"update", [] { return grec_update(); }, 54, "54", ""},
        {"pathbegin", [] { return grec_pathbegin(); }, 144, "144", ""},
        {"pathend", [] { return grec_pathend(); }, 145, "145", ""},
        {"sleep", [] { return grec_sleep(1500); }, 53, "53 1500", "1500"},
        {"text", [] { return grec_text(10, 20, "hi"); }, 150, "150 10 20 \"hi\"", "10 20 2 \"hi\""},
        {"ctext", [] { return grec_ctext(""); }, 56, "56 \"\"", "0 \"\""},
        {"pie", [] { return grec_pie(100, 200, 50, 0, 90.5); }, 151, "151 100 200 50 0 90.5", "100 200 50 0 90.5"},
        {"pointcloud", [&] { return grec_pointcloud(3, 1, 2, box); }, 146, "146 3 1 2 10 20 30 40",
         "3 1 2 10 20 30 40"},
        {"polybegin", [] { return grec_polybegin(); }, 59, "59", "inpolygon 1"},
        {"symbol", [] { return grec_symbol(1); }, 148, "148 1 1", "1 1"},
        {"symbolsize", [] { return grec_symbolsize(300); }, 148, "148 2 300", "2 300"},
        {"pen", [] { return grec_pen(3); }, 148, "148 3 3", "3 3"},
        {"linergb", [] { return grec_linergb(255, 300, 0); }, 148, "148 4 255 44 0", "4 255 44 0"},
        {"penchange", [] { return grec_penchange(); }, 148, "148 5", "5"},
        {"shadergb", [] { return grec_shadergb(1, 2, 3); }, 148, "148 6 1 2 3", "6 1 2 3"},
        {"shadelevel", [] { return grec_shadelevel(12.5); }, 148, "148 7 12.5", "7 12.5"},
        {"shadepattern", [] { return grec_shadepattern(99); }, 148, "148 8 99", "8 99"},
        {"shadechange", [] { return grec_shadechange(); }, 148, "148 9", "9"},
        {"textrgb", [] { return grec_textrgb(0, 0, 0); }, 148, "148 10 0 0 0", "10 0 0 0"},
        {"textsize", [] { return grec_textsize(9.25); }, 148, "148 11 9.25", "11 9.25"},
        {"textangle", [] { return grec_textangle(-900); }, 148, "148 12 -900", "12 -900"},
        {"texthalign", [] { return grec_texthalign(2); }, 148, "148 13 2", "13 2"},
        {"textvalign", [] { return grec_textvalign(3); }, 148, "148 14 3", "14 3"},
        {"textchange", [] { return grec_textchange(); }, 148, "148 15", "15"},
        {"xalpha", [] { return grec_xalpha(-0.5); }, 148, "148 16 -0.5", "16 -0.5"},
        {"xbeta", [] { return grec_xbeta(2); }, 148, "148 17 2", "17 2"},
        {"yalpha", [] { return grec_yalpha(3); }, 148, "148 18 3", "18 3"},
        {"ybeta", [] { return grec_ybeta(0.25); }, 148, "148 19 0.25", "19 0.25"},
        {"linedash", [&] { return grec_linedash(dash); }, 148, "148 20 2 0 100 0", "20 2 0 100 0"},
        {"connecttype", [] { return grec_connecttype(3); }, 148, "148 21 3", "21 3"},
        {"connectmissing", [] { return grec_connectmissing(1); }, 148, "148 22 1", "22 1"},
        {"linewidth", [] { return grec_linewidth(2.5); }, 148, "148 23 2.5", "23 2.5"},
        {"gbeta", [] { return grec_gbeta(0.5); }, 148, "148 24 0.5", "24 0.5"},
        {"jitter", [] { return grec_jitter(4); }, 148, "148 25 4", "25 4"},
        {"jitterseed", [] { return grec_jitterseed(41833); }, 148, "148 26 41833", "26 41833"},
        {"xbounds", [] { return grec_xbounds(-1, 5); }, 148, "148 27 -1 5", "27 -1 5"},
        {"ybounds", [] { return grec_ybounds(2, 3); }, 148, "148 28 2 3", "28 2 3"},
        {"xtransform", [] { return grec_xtransform(2); }, 148, "148 29 2", "29 2"},
        {"ytransform", [] { return grec_ytransform(2); }, 148, "148 30 2", "30 2"},
        {"textfont", [] { return grec_textfont("Helvetica"); }, 148, "148 31 \"Helvetica\"", "31 \"Helvetica\""},
        {"naturallywhite", [] { return grec_naturallywhite(1); }, 148, "148 32 1", "32 1"},
        {"usepens", [] { return grec_usepens(1); }, 148, "148 33 1", "33 1"},
    };
    std::vector<bytes> streams;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case starts with no calls. It is registered by address, so its
        // slot must be released before the loop body ends and dev is destroyed.
        RecordingDevice dev;
        ASSERT_EQ(grec_devregister(&RecordingDevice::callback, &dev), 0);
        begin_graph();
        EXPECT_EQ(c.call(), 0);
        // The begin itself sends attribute records with code 148, so the last call with the code
        // is taken: that is the one the case made.
        const RecordingDevice::Call* seen = dev.last(c.code);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->args, c.device);
        grec_end();
        streams.push_back(read_back(stream()));
        grec_devrelease(0);
    }
    const std::vector<rtest::WalkResult> walked = walk_many(streams);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(walked[i].ok) << walked[i].error;
        // Six lines: the header, two attribute records and the begin record that start the graph,
        // then the case's own record at index 4, then the end record.
        ASSERT_EQ(walked[i].lines.size(), 6u);
        EXPECT_EQ(walked[i].lines[4], cases[i].walked);
    }
}

TEST_F(GraphRecords, ATextCarriesItsLengthPlusOneAndItsZero)
{
    begin_graph();
    const bytes head = read_back(stream());
    grec_writebegin(stream());
    begin_graph();
    grec_ctext("abc");
    const bytes all = read_back(stream());
    // Seven bytes: the opcode 56, the length 4 in two bytes with the low one first, three letters
    // and the closing zero. The length counts that zero, hence 3 + 1.
    ASSERT_EQ(all.size(), head.size() + 7);
    EXPECT_EQ(bytes(all.begin() + static_cast<long>(head.size()), all.end()), (bytes{56, 4, 0, 'a', 'b', 'c', 0}));
}

TEST_F(GraphRecords, LongTextsAndFontNamesAreCut)
{
    begin_graph();
    const std::string text(600, 't');
    grec_ctext(text.c_str());
    EXPECT_EQ(grec_args.textlength, GREC_TEXTMAX);
    const std::string font(200, 'f');
    grec_textfont(font.c_str());
    EXPECT_EQ(std::strlen(grec_state.fontname), 127u);
    EXPECT_EQ(std::strlen(grec_args.fontname), 127u);
    // The cut name is the state's: naming it again records nothing.
    EXPECT_EQ(grec_textfont(font.c_str()), 0);
    grec_end();
    const std::vector<std::string> lines = walk_current();
    // Four lines from the begin, one text, one font and the end. An eighth line would mean that
    // the repeated name had been compared at its full 200 characters with the 127 kept in the
    // state.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "56 \"" + std::string(503, 't') + "\"");
    EXPECT_EQ(lines[5], "148 31 \"" + std::string(127, 'f') + "\"");
}

TEST_F(GraphRecords, BeginWritesHeaderAttributesAndFittedSize)
{
    begin_graph();
    const bytes b = read_back(stream());
    // Byte by byte: the header 129 132 33 2, the attributes 148 32 0 and 148 33 0, then opcode 0
    // and the first three numbers of the begin record, low byte first: 0, then 0x7D00 for 32000
    // and 0x5355 for 21333.
    const bytes head{0x81, 0x84, 0x21, 0x02, 148, 32, 0, 148, 33, 0, 0, 0x00, 0x7D, 0x55, 0x53};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(bytes(b.begin(), b.begin() + static_cast<long>(head.size())), head);

    struct Case {
        double xsize, ysize;
        int usepens, mode;
        const char* header;
        const char* begin;
    };
    // The longer side gets the full 32000 and the other is scaled and cut to a whole number: 32000
    // * 4 / 6 gives 21333 and 32000 * 8.5 / 11 gives 24727. Mode 0 has 8 as the header's third
    // value where modes 1 and 2 have 33.
    const Case cases[] = {
        {6, 4, 1, 1, "129 132 33 2", "0 32000 21333 6 4 255 255 255"},
        {4, 6, 0, 2, "129 132 33 2", "0 21333 32000 4 6 255 255 255"},
        {5, 5, 0, 1, "129 132 33 2", "0 32000 32000 5 5 255 255 255"},
        {8.5, 11, 0, 0, "129 132 8 2", "0 24727 32000 8.5 11 255 255 255"},
    };
    std::vector<bytes> streams;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        RecordingDevice dev;
        grec_devregister(&RecordingDevice::callback, &dev);
        grec_begin(c.xsize, c.ysize, 32000, 32000, 255, 255, 255, c.usepens, c.mode);
        // At the begin record the device sees the state reset and sized.
        const RecordingDevice::Call* seen = dev.last(GREC_BEGIN);
        ASSERT_NE(seen, nullptr);
        // The width in seen dates from the callback, so the match shows that the size was set
        // before the begin record was offered, not after.
        EXPECT_EQ(seen->width, grec_args.width);
        grec_end();
        streams.push_back(read_back(stream()));
        std::vector<int> codes;
        for (const auto& call : dev.calls)
            codes.push_back(call.code);
        EXPECT_EQ(codes, (std::vector<int>{129, 148, 148, 0, 15}));
        // dev is destroyed at the end of this pass, so the table must let go of it first, or the
        // next begin would call into a dead object.
        grec_devclear();
    }
    const std::vector<rtest::WalkResult> walked = walk_many(streams);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const Case& c = cases[i];
        const std::vector<std::string>& lines = walked[i].lines;
        SCOPED_TRACE(c.begin);
        EXPECT_TRUE(walked[i].ok) << walked[i].error;
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines[1], "148 32 0");
        EXPECT_EQ(lines[2], "148 33 " + std::to_string(c.usepens));
        EXPECT_EQ(lines[3], c.begin);
    }
}

TEST_F(GraphRecords, BeginResetsTheStateAndSwitches)
{
    begin_graph();
    // The next begin has to undo what is changed here, except the font name and the force switch,
    // which carry over from graph to graph.
    grec_linergb(1, 2, 3);
    grec_textfont("Courier");
    grec_setrecord(false);
    grec_setdevices(false);
    grec_setforce(true);
    grec_linedash(std::array<int, GREC_DASHLEN>{1, 0, 5, 0}.data());
    begin_graph();
    EXPECT_EQ(grec_state.linecolor[0], 128);
    EXPECT_EQ(grec_state.dash[0], 0);
    EXPECT_EQ(grec_state.symbol, 255);
    EXPECT_EQ(grec_state.symbolsize, 166);
    EXPECT_EQ(grec_state.filllevel, -1);
    EXPECT_EQ(grec_state.linedirty, 1);
    EXPECT_STREQ(grec_state.fontname, "Courier");  // kept
    EXPECT_TRUE(grec_rec.store);
    EXPECT_TRUE(grec_rec.devices);
    EXPECT_TRUE(grec_rec.force);  // not reset
    grec_setforce(false);
}

// Runs the action twice in a graph and counts the attribute records.
int attribute_records(const std::vector<std::string>& lines)
{
    int n = 0;
    // Starts past the header and the begin's own two attribute records at indexes 1 and 2; index 3
    // is the begin record. rfind with position 0 looks only at the start of the line.
    for (std::size_t i = 3; i < lines.size(); ++i)
        n += lines[i].rfind("148 ", 0) == 0;
    return n;
}

TEST_F(GraphRecords, UnchangedAttributesRecordNothingUnlessForced)
{
    struct Case {
        const char* name;
        std::function<void()> action;
        int plain, forced;
    };
    const int dash[GREC_DASHLEN] = {1, 0, 500, 0};
    // The counts follow from comparing with the state: a colour set twice records once, and the
    // default 128 is already there after a begin, so it records nothing. Dashes are recorded each
    // time, even unforced. Force does not touch change records: the first clears the dirty mark,
    // so the second has nothing to announce.
    const Case cases[] = {
        {"line colour twice", [] { grec_linergb(10, 20, 30); }, 1, 2},
        {"the default line colour", [] { grec_linergb(128, 128, 128); }, 0, 2},
        {"bounds twice", [] { grec_xbounds(0, 7); }, 1, 2},
        {"one bound differs",
         [] {
             // Static, so that each call has a new upper bound: 11 and 12 in the unforced graph,
             // 13 and 14 in the forced one. One differing bound is enough to record the pair.
             static int k;
             grec_xbounds(0, 10 + ++k);
         },
         2, 2},
        {"font twice", [] { grec_textfont("Times"); }, 1, 2},
        {"jitter seed twice", [] { grec_jitterseed(7); }, 1, 2},
        {"dash every time", [&] { grec_linedash(dash); }, 2, 2},
        {"pen change twice", [] { grec_penchange(); }, 1, 1},
        {"pen change after a colour",
         [] {
             // Unforced, the second run finds the colour unchanged and the pen clean, so two
             // records remain. Forced, the colour is recorded again and makes the pen dirty again,
             // so the change follows too: four.
             grec_linergb(1, 1, 1);
             grec_penchange();
         },
         2, 4},
    };
    std::vector<bytes> streams;
    // The nesting of these loops matters below: the unforced streams come first, so i % n finds
    // the case and i >= n tells the forced half.
    for (bool force : {false, true}) {
        for (const Case& c : cases) {
            begin_graph();
            grec_setforce(force);
            c.action();
            c.action();
            grec_setforce(false);
            grec_end();
            streams.push_back(read_back(stream()));
        }
    }
    const std::vector<rtest::WalkResult> walked = walk_many(streams);
    const std::size_t n = std::size(cases);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const Case& c = cases[i % n];
        const bool force = i >= n;
        SCOPED_TRACE(testing::Message() << c.name << (force ? " forced" : ""));
        EXPECT_TRUE(walked[i].ok) << walked[i].error;
        EXPECT_EQ(attribute_records(walked[i].lines), force ? c.forced : c.plain);
    }
}

TEST_F(GraphRecords, AChangeRecordFollowsOnlyADirtyGroup)
{
    auto changes = [] {
        for (int twice = 0; twice < 2; ++twice) {
            grec_penchange();
            grec_shadechange();
            grec_textchange();
        }
    };
    begin_graph();
    changes();  // the begin leaves every group dirty: three records
    EXPECT_EQ(grec_state.linedirty + grec_state.filldirty + grec_state.textdirty, 0);
    // Each group's own attributes make it dirty again.
    grec_linewidth(3);
    grec_shadepattern(4);
    grec_textangle(450);
    EXPECT_EQ(grec_state.linedirty + grec_state.filldirty + grec_state.textdirty, 3);
    changes();
    grec_end();
    const std::vector<std::string> lines = walk_current();
    // The first four lines belong to the begin and are skipped. Of the twelve change calls only
    // six leave a record, one for each group in each round.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"148 5", "148 9", "148 15", "148 23 3", "148 8 4", "148 12 450", "148 5",
                                        "148 9", "148 15", "15"}));
}

TEST_F(GraphRecords, PolygonsOpenOnceAndCloseOnce)
{
    begin_graph();
    // No polygon is open yet, so this end records nothing. The second begin and the second end
    // below add nothing either, which leaves one 59 and one 60 around the line.
    grec_polyend();
    grec_polybegin();
    grec_polybegin();
    grec_line(0, 0, 1, 1);
    grec_polyend();
    grec_polyend();
    grec_end();
    const std::vector<std::string> lines = walk_current();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"59", "48 0 0 1 1", "60", "15"}));
}

TEST_F(GraphRecords, AStopAnswerEndsTheRecordsOfferAtThatDevice)
{
    struct Case {
        int answer;
        bool stops;
    };
    // Only the low byte of an answer counts: 1 and 0x1ff have a non-zero one and stop the record,
    // 0x100 has zero there and does not. The record function returns 1 for either stop, not the
    // raw answer.
    for (const Case& c : {Case{1, true}, Case{0x1ff, true}, Case{0x100, false}}) {
        SCOPED_TRACE(c.answer);
        RecordingDevice first, second;
        first.stop_on = GREC_POINT;
        first.answer = c.answer;
        ASSERT_EQ(grec_devregister(&RecordingDevice::callback, &first), 0);
        ASSERT_EQ(grec_devregister(&RecordingDevice::callback, &second), 1);
        begin_graph();
        EXPECT_EQ(grec_point(5, 5), c.stops ? 1 : 0);
        EXPECT_TRUE(first.saw(GREC_POINT));
        EXPECT_EQ(second.saw(GREC_POINT), !c.stops);
        // second did receive the begin, so a missing point is due to the stop and not to a device
        // that hears nothing.
        EXPECT_TRUE(second.saw(GREC_BEGIN));
        grec_end();
        grec_devclear();
    }
}

TEST_F(GraphRecords, SwitchesSeparateStoringFromDrawing)
{
    RecordingDevice dev;
    grec_devregister(&RecordingDevice::callback, &dev);
    begin_graph();
    grec_setrecord(false);
    EXPECT_EQ(grec_line(1, 1, 2, 2), 0);
    grec_setrecord(true);
    EXPECT_TRUE(dev.saw(GREC_LINE));

    dev.calls.clear();
    grec_setdevices(false);
    dev.stop_on = GREC_RECT;
    EXPECT_EQ(grec_rect(3, 3, 4, 4), 0);
    grec_setdevices(true);
    EXPECT_FALSE(dev.saw(GREC_RECT));
    grec_end();

    // The line was drawn but not stored and the rect stored but not drawn, so only the rect and
    // the end follow the begin.
    const std::vector<std::string> lines = walk_current();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), (std::vector<std::string>{"51 3 3 4 4", "15"}));
}

TEST_F(GraphRecords, ADeviceSeesTheStateTheRecordLeaves)
{
    RecordingDevice dev;
    grec_devregister(&RecordingDevice::callback, &dev);
    begin_graph();
    grec_linergb(9, 8, 7);
    const RecordingDevice::Call* seen = dev.last(GREC_ATTRIBUTE);
    ASSERT_NE(seen, nullptr);
    // The colours in seen date from the callback: the state already held 9, 8, 7 when the record
    // was offered, so a device can rely on the state and need not apply the attribute itself.
    EXPECT_EQ(seen->linecolor[0], 9);
    EXPECT_EQ(seen->linecolor[2], 7);
    EXPECT_EQ(seen->width, 32000);
}

TEST_F(GraphRecords, TheDeviceTableHasThreeSlots)
{
    RecordingDevice d[4];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grec_devregister(&RecordingDevice::callback, &d[i]), i);
    EXPECT_EQ(grec_devregister(&RecordingDevice::callback, &d[3]), -1);
    // Slots run from 0 to 2. The numbers just outside on either side must be ignored, and the
    // three devices stay in place.
    grec_devrelease(-1);
    grec_devrelease(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(grec_rec.devtab[i].callback, nullptr);
    grec_devrelease(1);
    // The freed slot 1 is used again, so d[3] now stands where d[1] was; that is why the loop over
    // the receivers below leaves out 1.
    EXPECT_EQ(grec_devregister(&RecordingDevice::callback, &d[3]), 1);

    // 5000 and 5001 reach every device whatever each answers.
    for (RecordingDevice& dev : d) {
        dev.stop_on = -2;
        dev.calls.clear();
    }
    d[0].stop_on = GREC_DEVBEGIN;
    d[2].stop_on = GREC_DEVEND;
    grec_devbegin();
    grec_devend();
    for (int i : {0, 2, 3}) {
        EXPECT_TRUE(d[i].saw(GREC_DEVBEGIN)) << i;
        EXPECT_TRUE(d[i].saw(GREC_DEVEND)) << i;
    }
    EXPECT_TRUE(d[1].calls.empty());
    EXPECT_EQ(grec_devregister(nullptr, nullptr), -1);
}

TEST_F(GraphRecords, RecordsWithoutAGraphObjectStillReachTheDevices)
{
    RecordingDevice dev;
    grec_devregister(&RecordingDevice::callback, &dev);
    grwin_graph* g = grwin_current;
    // Taken away for this one call. The check on the call is non-fatal, so the pointer is put back
    // even if the check fails.
    grwin_current = nullptr;
    EXPECT_EQ(grec_line(1, 2, 3, 4), 0);
    grwin_current = g;
    EXPECT_TRUE(dev.saw(GREC_LINE));
}

// The fake class system: string objects by reference.
std::map<std::string, std::string> fake_objects;
std::vector<std::string> fake_lookups;
// The returned pointer leads into the map's own string, so it holds only until that entry is
// changed or erased. The name asked for is logged first, whether it is found or not.
const char* fake_strbyname(const char* ref)
{
    fake_lookups.push_back(ref);
    auto it = fake_objects.find(ref);
    return it == fake_objects.end() ? nullptr : it->second.c_str();
}

TEST_F(GraphRecords, NaturallyWhiteComesFromTheSchemeInLiveDrawing)
{
    struct Case {
        const char* value;  // nullptr: no such object
        bool hook;
        const char* scheme;
        int mode;
        int recorded;
    };
    // The leading number of the value decides: 1 records 1, also in "1 yes", and 0 records 2,
    // which keeps it apart from the 0 recorded when there is no answer. That 0 comes from text
    // without a number, an empty value, a missing object or hook, an empty scheme name, or a mode
    // other than 2.
    const Case cases[] = {
        {"1", true, "__key(1a)", 2, 1},  {"1 yes", true, "__key(1a)", 2, 1},
        {"0", true, "__key(1a)", 2, 2},  {"yes", true, "__key(1a)", 2, 0},
        {"", true, "__key(1a)", 2, 0},   {nullptr, true, "__key(1a)", 2, 0},
        {"1", false, "__key(1a)", 2, 0}, {"1", true, "", 2, 0},
        {"1", true, "__key(1a)", 1, 0},  {"0", true, "__key(1a)", 0, 0},
    };
    std::vector<bytes> streams;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.value ? c.value : "none") << " mode " << c.mode);
        fake_objects.clear();
        fake_lookups.clear();
        if (c.value)
            fake_objects["__key(1a).system.naturally_white"] = c.value;
        grec_hooks.cls_strbyname = c.hook ? fake_strbyname : nullptr;
        settings.curscm = c.scheme;
        grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, c.mode);
        EXPECT_EQ(grec_state.naturallywhite, c.recorded);
        grec_end();
        streams.push_back(read_back(stream()));
        if (c.hook && c.scheme[0] && c.mode == 2)
            EXPECT_EQ(fake_lookups, std::vector<std::string>{"__key(1a).system.naturally_white"});
        else
            EXPECT_TRUE(fake_lookups.empty());
    }
    const std::vector<rtest::WalkResult> walked = walk_many(streams);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        ASSERT_TRUE(walked[i].ok) << walked[i].error;
        EXPECT_EQ(walked[i].lines[1], "148 32 " + std::to_string(cases[i].recorded)) << i;
    }
}

TEST_F(GraphRecords, AnAsIsFileGetsExactlyTheStreamsRecords)
{
    const std::string path = dir + "asis.gph";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Must be set before the begin, which opens the writer on this descriptor. grec_end closes the
    // writer and clears outfile; the descriptor is closed by the test itself.
    grec_rec.gphfd = fd;
    begin_graph();
    EXPECT_NE(grec_rec.outfile, nullptr);
    grec_textfont("Helvetica");
    // A line record takes 9 bytes, so these 300 alone make 2700, more than the writer's 512-byte
    // piece: the file is written in several goes, and the joins between them are checked too.
    for (int i = 0; i < 300; ++i) {
        grec_line(i, -i, 2 * i, 3 * i);
        grec_xalpha(i * 0.5);
    }
    grec_ctext("done");
    grec_end();
    EXPECT_EQ(grec_rec.outfile, nullptr);
    EXPECT_EQ(grec_rec.outrc, 0);
    grec_rec.gphfd = -1;
    ::close(fd);
    const bytes file = read_file(path);
    EXPECT_EQ(file, read_back(stream()));
    EXPECT_TRUE(walk(file).ok);
}

// A write that fails is kept by the writer and returned by its close: 699
// when the disk is full, 693 for any other failure; nothing more is written.
TEST_F(GraphRecords, TheAsIsWriterReportsAFailedWrite)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::string readonly = dir + "readonly.gph";
    write_file(readonly, bytes{1, 2, 3});
    // nbytes decides when the failure comes. Ten bytes wait until the close makes the first write;
    // 2000 fail on the way, and the code has to last until the close. With 0 bytes nothing is
    // written, so even a full disk gives 0.
    struct Case {
        const char* what;
        const char* path;
        int flags;
        int nbytes;  // written one by one, then closed
        int rc;
    } cases[] = {
        {"full disk, at the close", "/dev/full", O_WRONLY, 10, 699},
        {"full disk, a 512-byte piece", "/dev/full", O_WRONLY, 2000, 699},
        {"no write allowed", readonly.c_str(), O_RDONLY, 600, 693},
        {"nothing to write", "/dev/full", O_WRONLY, 0, 0},
    };
    for (const Case& c : cases) {
        const int fd = ::open(c.path, c.flags);
        ASSERT_GE(fd, 0) << c.what;
        grec_outfile* w = grec_outopen(fd);
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < c.nbytes; ++i)
            grec_outbyte(w, i & 0xFF);
        EXPECT_EQ(grec_outclose(w), c.rc) << c.what;
        ::close(fd);
    }
    // The failed writes went to a descriptor opened for reading only, so the three bytes must
    // still be there.
    EXPECT_EQ(read_file(readonly), (bytes{1, 2, 3}));

    // A whole graph recorded into a full disk: the recorder keeps the code
    // for the owner of the file.
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    grec_rec.gphfd = fd;
    begin_graph();
    for (int i = 0; i < 300; ++i)
        grec_line(i, -i, 2 * i, 3 * i);
    grec_end();
    // The writer is gone after the end, so its result has to be kept in outrc, where the 699 can
    // still be read.
    EXPECT_EQ(grec_rec.outfile, nullptr);
    EXPECT_EQ(grec_rec.outrc, 699);
    grec_rec.gphfd = -1;
    // Cleared by hand, so that the failure is not left in the global recorder for whatever runs
    // next.
    grec_rec.outrc = 0;
    ::close(fd);
}

TEST_F(GraphRecords, TheWalkerRejectsMalformedStreams)
{
    // The checker itself: each of these must fail, or it would pass anything.
    const std::vector<bytes> bad = {
        {0x81, 0x84, 33, 2},                               // no end record
        {0x81, 0x84, 33, 2, 15, 15},                       // a byte after the end record
        {0x81, 0x84, 33, 2, 56, 3, 0, 'a', 'b', 'c', 15},  // a text without its zero
        {0x81, 0x84, 33, 2, 99, 15},                       // an unknown opcode
        {0x81, 0x84, 33, 2, 148, 40, 15},                  // an unknown sub-kind
        {0x81, 0x84, 33, 2, 48, 1, 0, 2, 0, 3},            // a record cut short
        {48, 0, 0, 0, 0, 0, 0, 0, 0, 15},                  // no header
    };
    for (const rtest::WalkResult& r : walk_many(bad))
        EXPECT_FALSE(r.ok);
    // The counterpart to the rejected text record, here with its zero in place: the length 3
    // covers a, b and the zero. Without this check a walker that rejects everything would pass the
    // test.
    EXPECT_TRUE(walk({0x81, 0x84, 33, 2, 56, 3, 0, 'a', 'b', 0, 15}).ok);
}

}  // namespace
