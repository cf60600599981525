// The print path: a file rendered to PostScript and handed to `lp`.  A fake
// lp first on PATH records its arguments and the file it was given; without
// one, printing reports that no printer is available.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "zanto/output/pager.h"
#include "zanto/output_cmd/print_files.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PrintPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zanto_print_" + std::to_string(::getpid()));
        fs::create_directories(dir / "bin");
        const char* path = std::getenv("PATH");
        saved_path = path ? path : "";
    }
    void TearDown() override
    {
        ::setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
        tmp_exit();  // the instance claimed for the temporary files is given back
    }
    // A fake lp that records its arguments and the file it was given.
    void fake_lp(int status)
    {
        const fs::path lp = dir / "bin" / "lp";
        std::ofstream(lp) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$@\" > '" << (dir / "args").string() << "'\n"
                          << "cat \"$1\" > '" << (dir / "input").string() << "'\n"
                          << "exit " << status << "\n";
        fs::permissions(lp, fs::perms::owner_all);
        ::setenv("PATH", ((dir / "bin").string() + ":" + saved_path).c_str(), 1);
    }
    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir;
    std::string saved_path;
};

TEST_F(PrintPath, AFileGoesToLpAsPostScript)
{
    fake_lp(0);
    const fs::path doc = write("doc.qtx", "{title:Report}\n{txt}Some (text) and {res:results}.\n{hline 20}\n");
    out_capture cap;
    ASSERT_EQ(prn_printfile(doc.c_str(), true), 0) << cap.text();
    const std::string args = slurp(dir / "args");
    EXPECT_EQ(args.find('\n'), args.size() - 1) << args;        // one argument: the file
    EXPECT_EQ(args[0], '/');                                    // an absolute name
    EXPECT_FALSE(fs::exists(args.substr(0, args.size() - 1)));  // the temporary file is gone
    const std::string ps = slurp(dir / "input");
    EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\r\n", 0), 0u);
    EXPECT_NE(ps.find("%%Page: Page 1\r\n"), std::string::npos);
    EXPECT_NE(ps.find("reg (doc.qtx  "), std::string::npos);  // the header names the file
    EXPECT_NE(ps.find("(Some \\(text\\) and ) show "), std::string::npos) << ps;
    EXPECT_NE(ps.find("%%Pages: 1\r\n%%EOF"), std::string::npos);
    const int gs = plat_runwait({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                                 "-sOutputFile=" + (dir / "p%d.png").string(), (dir / "input").string()});
    EXPECT_EQ(gs, 0);

    // A plain text file is printed as it is, markup and all.
    const fs::path txt = write("plain.txt", "{not markup}\n");
    ASSERT_EQ(prn_printfile(txt.c_str(), false), 0);
    EXPECT_NE(slurp(dir / "input").find("({not markup}) show"), std::string::npos);
}

TEST_F(PrintPath, WithoutLpOrWhenItFails)
{
    ::setenv("PATH", (dir / "bin").c_str(), 1);  // no lp anywhere
    const fs::path doc = write("doc.txt", "text\n");
    {
        out_capture cap;
        EXPECT_EQ(prn_printfile(doc.c_str(), false), 691);
        EXPECT_NE(cap.text().find("lp not found: no printer is available"), std::string::npos) << cap.text();
    }
    fake_lp(1);
    {
        out_capture cap;
        EXPECT_EQ(prn_printfile(doc.c_str(), false), 691);
        EXPECT_NE(cap.text().find("lp could not print"), std::string::npos) << cap.text();
    }
    out_capture cap;
    EXPECT_EQ(prn_printfile((dir / "nosuch.txt").c_str(), false), 601);
}

// Whichever allocation fails, a print that reports success handed lp the
// whole document: never an empty or cut one; and no descriptor stays open
// and no temporary stays in the temporary folder.
TEST_F(PrintPath, AFailingAllocationIsNeverAPrintReportedAsDone)
{
    fake_lp(0);
    std::string text;
    for (int i = 1; i <= 5; ++i)
        text += "line " + std::to_string(i) + " of the document\n";
    const fs::path doc = write("doc.txt", text);
    ASSERT_EQ(prn_printfile(doc.c_str(), false), 0);
    // The whole document: every line of it and the PostScript's end (the
    // page heading carries the time, so the bytes differ from run to run).
    const auto whole = [&](const std::string& ps) {
        for (int i = 1; i <= 5; ++i)
            if (ps.find("(line " + std::to_string(i) + " of the document)") == std::string::npos)
                return false;
        return ps.find("%%EOF") != std::string::npos;
    };
    ASSERT_TRUE(whole(slurp(dir / "input")));
    const int descriptors = ztest::open_descriptors();
    const std::vector<std::string> temps = ztest::folder_entries(paths_state.tmpdir);
    int rc = -1;
    const long failed = ztest::walk_failing_allocations(
        [&] {
            fs::remove(dir / "input");
            rc = -1;
            out_capture cap;
            rc = prn_printfile(doc.c_str(), false);
            return rc;
        },
        [&](long k) {
            if (rc == 0) {
                EXPECT_TRUE(whole(slurp(dir / "input"))) << "allocation " << k << ": reported printed";
            }
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k << ": a descriptor left open";
            EXPECT_EQ(ztest::folder_entries(paths_state.tmpdir), temps) << "allocation " << k << ": a temporary left";
        });
    EXPECT_GT(failed, 0);
}

}  // namespace
