// Shared set-up of the serset tests: an empty table of contents before and
// after each test, the temporary files cleared away at the end of the run,
// and small builders of sersets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/graph/serset.h"

// At the end of the run every serset file goes, and so does the marker of the
// temporary-file instance the first serset claimed, as at the program's exit.
class SersetFilesEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        ser_dropall();
        tmp_exit();
    }
};
inline ::testing::Environment* const serset_files_environment =
    ::testing::AddGlobalTestEnvironment(new SersetFilesEnvironment);

class SersetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ser_dropall();
        ser_takeerror();
    }
    void TearDown() override { ser_dropall(); }

    struct var {
        std::string name;
        int type;
        std::string format = "%9.0g";
    };

    // A new current serset of the variables with no observations.
    static int begin(const std::vector<var>& vars)
    {
        if (int rc = ser_reset())
            return rc;
        for (const var& v : vars)
            ser_addvar(v.name.c_str(), v.type, v.format.c_str());
        return ser_new();
    }

    // Appends a record of numbers (a string field takes the text in strs).
    static void row(const std::vector<double>& nums, const std::vector<std::string>& strs = {})
    {
        unsigned char* r = ser_append();
        ASSERT_NE(r, nullptr);
        std::size_t s = 0;
        for (int v = 0; v < ser_nvars(); ++v) {
            const int t = ser_vartype(v);
            if (ds_isstrtype(t)) {
                std::memset(r + ser_state.offset[v], 0, std::size_t(t));
                const std::string& text = strs.at(s++);
                std::memcpy(r + ser_state.offset[v], text.data(), std::min<std::size_t>(text.size(), std::size_t(t)));
            } else {
                ser_putnum(nums.at(std::size_t(v)), r, v);
            }
        }
    }

    // Everything printed while it is alive.
    struct captured {
        out_capture cap;
        unsigned char cls = out_class, quiet = out_quiet;
        captured() { out_quiet = 0; }
        ~captured()
        {
            out_class = cls;
            out_quiet = quiet;
        }
        std::string text() { return cap.text(); }
    };
};
