// SPDX-License-Identifier: GPL-3.0-or-later
// The one CSV writer of the monitor command and the trend chart.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/text.h"
#include "status/monitor_csv.h"
#include "support/files.h"

namespace velmora {
namespace {

TEST(MonitorCsv, OneLineASampleWithTheShownValues) {
    MonitorSample sample;
    sample.time =
        std::chrono::system_clock::from_time_t(1'800'000'000) + std::chrono::milliseconds(120);
    sample.image.status = 0x1580;  // fault 21 "OH"
    sample.image.statusRead = sample.image.firstBlockRead = sample.image.secondBlockRead = true;
    sample.image.monitor[0x00] = 5000;
    sample.image.monitor[0x05] = 123;
    sample.image.monitor[0x0C] = 0x0005;
    sample.image.monitor[0x10] = 41;
    const std::string row = MonitorCsvRow(sample);
    const std::regex shape(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.120,FAULT,OH,50\\.00,0,0\\.00,0,0,12\\.3,0\\."
        "0,0,"
        "0\\.0,0\\.0,0\\.0,0\\.0,0,0\\.0,0\\.0,41,00V00,00V00,00V00,0,1,0,1,0,0");
    EXPECT_TRUE(std::regex_match(row, shape)) << row;

    // A running converter has no fault column, a stopped one says STOP.
    sample.image.status = 0x0002;
    EXPECT_NE(MonitorCsvRow(sample).find(",RUNNING,,50.00,"), std::string::npos);
    sample.image.status = 0x0000;
    EXPECT_NE(MonitorCsvRow(sample).find(",STOP,,50.00,"), std::string::npos);
}

TEST(MonitorCsv, SavedFileHoldsTheHeaderAndEverySample) {
    test::ScratchDir dir("velmora-csv");
    ASSERT_FALSE(dir.path().empty());
    MonitorSample sample;
    sample.image.statusRead = sample.image.firstBlockRead = sample.image.secondBlockRead = true;
    const std::string path = (dir.path() / "trend.csv").string();
    ASSERT_TRUE(SaveMonitorCsv(path, {sample, sample}).ok());
    const std::string text = test::ReadBytes(path);
    // The mark first, so that spreadsheet programs read the units' characters as UTF-8.
    EXPECT_EQ(text, std::string(kUtf8ByteOrderMark) + MonitorCsvHeader() + "\n" +
                        MonitorCsvRow(sample) + "\n" + MonitorCsvRow(sample) + "\n");

    Status refused = SaveMonitorCsv((dir.path() / "no/such/dir.csv").string(), {sample});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("no/such/dir.csv"), std::string::npos);
}

}  // namespace
}  // namespace velmora
