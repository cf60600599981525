// Shared set-up of the macro, arena and saved-results tests: an empty object
// store, the interactive level and default settings before each test.
#pragma once
#include <gtest/gtest.h>

#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

class MacroFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        nobj_freeall();
        res_store = res_store_t{};
        interp_state.mac_localns = MAC_LOCALNS0;
        interp_state.version = 820;
        interp_state.flow_skipping = false;
        interp_state.rclass = 0;
        settings.dp_comma = false;
    }
    void TearDown() override
    {
        nobj_freeall();
        res_store = res_store_t{};
        interp_state.mac_localns = MAC_LOCALNS0;
        interp_state.version = 820;
        interp_state.rclass = 0;
        settings.dp_comma = false;
    }
};
