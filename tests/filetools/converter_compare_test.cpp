// SPDX-License-Identifier: GPL-3.0-or-later
// Compare with converter: the station's stored values against the registers its converter
// holds, read through the upload's path and never stored.
#include "filetools/converter_compare.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/param_value.h"
#include "workflows/transfer_fixture.h"

namespace velmora {
namespace {

// Builds a stored row whose English name is derived from the code, so the expected Difference rows
// can spell it out.
ParameterRecord Record(std::string code, std::string current, int coefficient, std::string unit,
                       int attribute = 0, std::string options = "") {
    ParameterRecord r;
    r.code = std::move(code);
    r.currentValue = std::move(current);
    r.coefficient = coefficient;
    r.unit = std::move(unit);
    r.attribute = attribute;
    r.optionsEN = std::move(options);
    r.nameEN = "Name of " + r.code;
    return r;
}

TEST(ConverterDifferences, CompareRegisterValuesNotTexts) {
    struct Case {
        const char* what;
        ParameterRecord stored;
        std::uint16_t read;
        std::vector<Difference> listed;
    };
    // Each Difference reads code, name, stored text, converter text. Values meet as registers:
    // "10" × 10 = 100 and "50.0" × 100 = 5000 match their reads, and -5.5 × 10 matches 0x8000 |
    // 55, a sign bit over the magnitude 55.
    const Case cases[] = {
        {"the same number in another text", Record("b1.08", "10", 10, "s"), 100, {}},
        {"a trailing zero", Record("b1.05", "50.0", 100, "Hz"), 5000, {}},
        {"another number",
         Record("b1.05", "50.00", 100, "Hz"),
         4000,
         {{"b1.05", "Name of b1.05", "50.00 Hz", "40.00 Hz"}}},
        {"a signed value", Record("E2.12", "-5.5", 10, "%"), 0x8000 | 55, {}},
        {"an option",
         Record("b1.01", "1", 1, "NULL", kAttrOption, "Off;On"),
         0,
         {{"b1.01", "Name of b1.01", "On", "Off"}}},
        {"an option the list lacks",
         Record("b1.01", "1", 1, "NULL", kAttrOption, "Off;On"),
         7,
         {{"b1.01", "Name of b1.01", "On", "---"}}},
        // No download could send it, so whatever the converter holds differs.
        {"a stored value no register carries",
         Record("b1.05", "-1.00", 100, "Hz"),
         0xFF9C,
         {{"b1.05", "Name of b1.05", "-1.00 Hz", "654.36 Hz"}}},
    };
    // The read side is shown from the register alone: index 7 of "Off;On" becomes ---, and 0xFF9C
    // = 65436 becomes 654.36 Hz.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry and one read value at index 0, since values and done run parallel to the entry
        // list.
        TransferEntry e;
        e.code = c.stored.code;
        e.coefficient = c.stored.coefficient;
        e.attribute = c.stored.attribute;
        TransferResults read;
        read.values = {c.read};
        read.done = {true};
        EXPECT_EQ(ConverterDifferences({c.stored}, {e}, read, CompareColumns{}), c.listed);
        // A parameter that was not read is not compared.
        read.done = {false};
        EXPECT_EQ(ConverterDifferences({c.stored}, {e}, read, CompareColumns{}),
                  std::vector<Difference>{});
    }
}

class ConverterCompareTest : public test::TransferFixture {
  protected:
    void SetUp() override {
        TransferFixture::SetUp();
        // Stops when the base fixture failed fatally, leaving nothing to set up.
        if (HasFatalFailure()) return;
        // As the registry makes a station: H0.03 holds its address.
        SetField("H0.03", "Current_Value", Cell::Text(std::to_string(kAddress)));
    }

    // Upload settings aimed at kTable and at kAddress, the address H0.03 was given in SetUp.
    TransferSettings Upload() const {
        TransferSettings s;
        s.upload = true;
        s.table = kTable;
        s.address = kAddress;
        return s;
    }

    // The comparison's course: the list here, the read on a worker, the differences here.
    std::vector<Difference> Compare() {
        Result<std::vector<TransferEntry>> list = BuildTransferList(*user_, *default_, Upload());
        EXPECT_TRUE(list.ok()) << list.error();
        // A list that failed yields no rows; the EXPECT above has already marked the failure.
        if (!list.ok()) return {};
        entries_ = *list;
        // The lambda captures by reference, so join must finish before read_ and entries_ are used
        // below.
        std::thread worker([&] { read_ = ReadConverterValues(entries_, Upload()); });
        worker.join();
        Checked<std::vector<Difference>> rows =
            ConverterDifferences(*user_, kTable, entries_, read_, CompareColumns{});
        EXPECT_TRUE(rows.ok()) << rows.error();
        return rows.ok() ? *rows : std::vector<Difference>{};
    }

    std::vector<TransferEntry> entries_;
    TransferResults read_;
};

TEST_F(ConverterCompareTest, AStationJustMadeFromTheFactoryTableEqualsItsConverter) {
    EXPECT_EQ(Compare(), std::vector<Difference>{});
    // Every entry was read, and the list holds one entry per row of the station table.
    EXPECT_EQ(ReadCount(read_), entries_.size());
    EXPECT_EQ(entries_.size(), Rows(kTable).size());
}

TEST_F(ConverterCompareTest, ListsExactlyTheRegistersChangedAtTheConverterAndStoresNothing) {
    // A snapshot of the stored current values, compared at the end to show the comparison wrote
    // none.
    const std::map<std::string, std::string> before = CurrentValues();
    // A scaled time, an option and a signed percentage, as the keypad would change them.
    test::Control(*sim_, "set b1.08 205");
    test::Control(*sim_, "set b1.02 1");
    test::Control(*sim_, "set E2.12 " + std::to_string(0x8000 | 55));
    // Read through the coefficients: 205 at b1.08 is 20.5 s, 1 at b1.02 is the second option, and
    // 0x8000 | 55 at E2.12 is -5.5 %.
    const std::vector<Difference> expected = {
        {"b1.02", "Run command source", "Keypad", "Terminals"},
        {"b1.08", "Acceleration time 1", "10.0 s", "20.5 s"},
        {"E2.12", "Curve 1 setting at minimum input", "0.0 %", "-5.5 %"},
    };
    EXPECT_EQ(Compare(), expected);
    EXPECT_EQ(ReadCount(read_), entries_.size());
    EXPECT_EQ(CurrentValues(), before);
    // No message was raised to the user during the comparison.
    EXPECT_TRUE(prompt_.messages().empty());
}

}  // namespace
}  // namespace velmora
