// The data area of a test program, started once: fixtures that work on a
// dataset call this from SetUpTestSuite.
#pragma once
#include <gtest/gtest.h>

#include "zanto/data/dataset.h"

namespace ztest {

inline void start_data_memory()
{
    static const int rc = ds_startmem();
    ASSERT_EQ(rc, 0);
}

}  // namespace ztest
