// SPDX-License-Identifier: GPL-3.0-or-later
// A station table of version 01V03 and a simulator at 38400 bit/s with the line open to it, for
// the transfer engine and the transfer dialog; the simulator's registers can be given values of
// their own, and the table's fields read and changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/param_value.h"
#include "support/line_fixture.h"
#include "workflows/transfer.h"

namespace velmora::test {

class TransferFixture : public LineFixture {
  protected:
    static constexpr char kTable[] = "Pump_01V03";
    static constexpr int kAddress = 7;

    void SetUp() override {
        LineFixture::SetUp();
        if (HasFatalFailure()) return;
        ForgetBlockRefusals();  // the tests share kTable's name
        MakeStationTable(kTable, "01V03");
        sim_ = StartSim({"--baud", "38400", "--address", std::to_string(kAddress)});
        ASSERT_TRUE(sim_);
        OpenLine(*sim_, 38400, 0);
    }

    // Every parameter register of the simulator gets a value of its own, unlike the table's
    // and unlike its neighbours', so that a value stored in the wrong row shows.
    void SpreadSimValues() {
        int k = 0;
        for (const ParameterRecord& r : Rows(kTable)) {
            spread_[r.code] = static_cast<std::uint16_t>(1000 + 3 * k++);
            Control(*sim_, "set " + r.code + " " + std::to_string(spread_[r.code]));
        }
    }
    // The text of a row after an upload of the spread values.
    std::string Spread(const ParameterRecord& r) {
        return RegisterToText(r.code, r.coefficient, r.attribute, spread_.at(r.code));
    }

    std::map<std::string, std::string> CurrentValues() {
        std::map<std::string, std::string> values;
        for (const ParameterRecord& r : Rows(kTable))
            values[r.code] = r.currentValue;
        return values;
    }

    void SetField(const std::string& code, const std::string& column, const Cell& value) {
        Result<long long> row = user_->FindFirstRow(kTable, "Code", Cell::Text(code));
        ASSERT_TRUE(row.ok() && *row > 0) << code;
        ASSERT_TRUE(user_->UpdateRow(kTable, *row, {{column, value}}).ok()) << code;
    }

    std::unique_ptr<SimProcess> sim_;
    std::map<std::string, std::uint16_t> spread_;
};

}  // namespace velmora::test
