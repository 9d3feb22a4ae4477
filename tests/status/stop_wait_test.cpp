// SPDX-License-Identifier: GPL-3.0-or-later
// How long the wait for a stopped motor may last: the deceleration time in force in the
// station's table, and 5 s.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/parameter_table.h"
#include "status/stop_wait.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr char kTable[] = "Pump_01V03";

class StopWaitTest : public test::LineFixture {};

TEST_F(StopWaitTest, TheDecelerationTimeInForceAndFiveSeconds) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> values;
        bool jogging;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {"deceleration time 1", {{"b1.09", "12.5"}, {"b1.13", "90.0"}}, false, 17500ms},
        {"jogging: the jog deceleration time", {{"S3.02", "3.5"}}, true, 8500ms},
        // A terminal chooses among the four ramp times: any may be in force.
        {"ramp time selected by X3",
         {{"E0.03", "16"}, {"b1.09", "12.5"}, {"b1.13", "90.0"}},
         false,
         95000ms},
        {"ramp time bit 2 on X5", {{"E0.05", "17"}, {"b1.15", "40.0"}}, false, 45000ms},
        // No number where the time should be: a minute stands for it.
        {"no deceleration time", {{"b1.09", ""}}, false, 65000ms},
    };
    MakeStationTable(kTable, "01V03");
    // Every case starts from the factory's ramps and no terminal choosing one.
    const std::vector<std::pair<const char*, const char*>> factory = {
        {"b1.09", "10.0"}, {"b1.11", "10.0"}, {"b1.13", "10.0"}, {"b1.15", "10.0"},
        {"S3.02", "10.0"}, {"E0.01", "1"},    {"E0.02", "2"},    {"E0.03", "0"},
        {"E0.04", "0"},    {"E0.05", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& list : {factory, c.values})
            for (const auto& [code, value] : list)
                ASSERT_TRUE(SetCurrentValue(*user_, kTable, code, value).ok()) << code;
        EXPECT_EQ(StopConfirmLimit(*user_, kTable, c.jogging), c.limit);
    }
    // A table that is not there: a minute too.
    EXPECT_EQ(StopConfirmLimit(*user_, "Gone_01V03", false), 65000ms);
}

}  // namespace
}  // namespace velmora
