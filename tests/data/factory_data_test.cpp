// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the shipped factory data: the version tables, the differences between versions and the
// power-dependent start values, read through the same parser that compiles them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "comm/modbus.h"
#include "data/factory_text.h"
#include "data/ini_file.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/store.h"

namespace velmora {
namespace {

// Each path is built by string-literal concatenation with a directory macro defined by the build.
const std::string kFactoryDir = VELMORA_SOURCE_DIR "/data/factory";
const std::string kModuleFile = VELMORA_SOURCE_DIR "/data/KVD7700_Module.ini";
// The database the build compiles from the factory text; one test checks that it matches what the
// parser reads.
const std::string kDefaultDb = VELMORA_BIN_DIR "/config/Default Database.db";

// These fourteen codes take per-power start values from the module file, so each must be a numeric
// parameter in every version.
constexpr std::array<const char*, 14> kPowerCodes = {"b0.20", "S2.01", "S2.02", "S2.03", "S2.04",
                                                     "S2.05", "S2.10", "S2.11", "S2.12", "S2.13",
                                                     "S2.14", "S2.23", "S3.20", "E4.02"};

class FactoryDataTest : public ::testing::Test {
  protected:
    // The factory folder is read once per suite. A read error is stored instead of asserted,
    // because no test is running yet, and SetUp then fails every test with its text.
    static void SetUpTestSuite() {
        Result<FactoryData> read = ReadFactoryFolder(kFactoryDir);
        if (!read.ok()) {
            loadError_ = new std::string(read.error());
            return;
        }
        data_ = new FactoryData(std::move(*read));
    }
    static void TearDownTestSuite() {
        delete data_;
        delete loadError_;
        data_ = nullptr;
        loadError_ = nullptr;
    }
    // The message, which dereferences loadError_, is only streamed when the assertion fails, that
    // is, when loadError_ is set; if it passes, data_ was set by the successful read.
    void SetUp() override {
        ASSERT_EQ(loadError_, nullptr) << *loadError_;
        ASSERT_GE(data_->versions.size(), 3u) << "the version position rules need three versions";
    }

    static const FactoryData& Data() { return *data_; }

    static FactoryData* data_;
    static std::string* loadError_;
};
FactoryData* FactoryDataTest::data_ = nullptr;
std::string* FactoryDataTest::loadError_ = nullptr;

// A linear scan returning the first row with the code, or nullptr; it is used for code-valued
// limits and for comparing versions.
const ParameterRecord* Find(const FactoryVersion& v, std::string_view code) {
    for (const ParameterRecord& r : v.rows)
        if (r.code == code) return &r;
    return nullptr;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only the start is checked: an optional minus, then a digit. "-" and "" fail, while "12x" passes;
// the full form is checked by the round trip in ExpectStoredNumber.
bool IsNumberText(const std::string& text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    return i < text.size() && IsDigit(text[i]);
}

// Option values as the version differences count them: the position in the list, except for
// the three-digit codes whose option texts are the values.
std::set<long long> OptionValues(const ParameterRecord& r) {
    // For example, three options on an ordinary code give {0, 1, 2}; on a three-digit code, each
    // option text's leading integer is used instead.
    std::set<long long> values;
    const std::vector<std::string> names = SplitOptions(r.optionsEN);
    for (std::size_t k = 0; k < names.size(); ++k)
        values.insert(IsThreeDigitCode(r.code) ? LeadingInt(names[k]) : static_cast<long long>(k));
    return values;
}

// A limit in display units; a limit given as a code is that parameter's current value.
// Returns false (with a failure) when the limit cannot be resolved.
bool LimitValue(const FactoryVersion& v, const ParameterRecord& r, const std::string& text,
                bool isCode, std::string& value) {
    // A literal limit is used as written.
    if (!isCode) {
        value = text;
        return true;
    }
    // A code limit must name a numeric parameter of the same version; an option parameter has no
    // number to bound with.
    const ParameterRecord* other = Find(v, text);
    if (!other || other->IsOption()) {
        ADD_FAILURE() << r.code << " takes a limit from " << text << ", which is no numeric code";
        return false;
    }
    EXPECT_EQ(other->unit, r.unit) << r.code << " takes a limit from " << text;
    // The current value stands for the limit; EveryRowIsWellFormed requires it to equal the
    // default in the shipped data.
    value = other->currentValue;
    return true;
}

// A value text as stored: a number with the coefficient's decimals that fits the register.
void ExpectStoredNumber(const ParameterRecord& r, const std::string& text, const char* column) {
    // An ASSERT in a void helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(IsNumberText(text)) << column << " \"" << text << "\"";
    // Scaling the text to a raw integer and back must reproduce it exactly, so it carries exactly
    // the decimals RawToText writes for this coefficient.
    EXPECT_EQ(RawToText(ScaleToRaw(text, r.coefficient), r.coefficient), text)
        << column << " is not written with the decimals of coefficient " << r.coefficient;
    // The value must also convert to a register word for this code.
    Result<std::uint16_t> reg = TextToRegister(r.code, r.coefficient, text);
    EXPECT_TRUE(reg.ok()) << column << ": " << reg.error();
}

// Exact comparison of two display texts (the data has at most three decimals).
long long Milli(const std::string& text) {
    // Both sides are scaled to integer thousandths, so texts that differ only in trailing zeros,
    // such as 1.5 and 1.50, compare equal without floating-point error.
    return ScaleToRaw(text, 1000);
}

// Names must have the form two digits, 'V', two digits, and each table must hold 200 to 320 rows.
TEST_F(FactoryDataTest, VersionsAndTableSizes) {
    std::set<std::string> names;
    for (const FactoryVersion& v : Data().versions) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(names.insert(v.name).second) << "version listed twice";
        ASSERT_EQ(v.name.size(), 5u);
        EXPECT_TRUE(IsDigit(v.name[0]) && IsDigit(v.name[1]) && v.name[2] == 'V' &&
                    IsDigit(v.name[3]) && IsDigit(v.name[4]));
        EXPECT_GE(v.rows.size(), 200u);
        EXPECT_LE(v.rows.size(), 320u);
        std::set<std::string> groups;
        for (const ParameterRecord& r : v.rows)
            groups.insert(r.code.substr(0, 2));
        // This compares only the count of distinct two-character prefixes; EveryRowIsWellFormed
        // checks that each prefix is in GroupTable.
        EXPECT_EQ(groups.size(), GroupTable.size()) << "every group has parameters";
    }
}

// What the program opens is what the text says: the build compiled every version, in order,
// with the fifteen columns.
TEST_F(FactoryDataTest, BuiltDatabaseHoldsTheVersionTables) {
    Result<Database> db = Database::Open(kDefaultDb, DatabaseKind::Default);
    ASSERT_TRUE(db.ok()) << db.error();
    // The list must match the folder's versions, in the same order.
    Result<std::vector<std::string>> versions = LoadVersionList(*db);
    ASSERT_TRUE(versions.ok()) << versions.error();
    std::vector<std::string> expected;
    for (const FactoryVersion& v : Data().versions)
        expected.push_back(v.name);
    EXPECT_EQ(*versions, expected);

    for (const FactoryVersion& v : Data().versions) {
        SCOPED_TRACE(v.name);
        Result<std::vector<Column>> columns = db->Columns(v.name);
        ASSERT_TRUE(columns.ok()) << columns.error();
        // Each table has exactly the fixed columns, with names in kParameterColumns order.
        ASSERT_EQ(columns->size(), std::size_t(kFixedParameterColumnCount));
        for (int k = 0; k < kFixedParameterColumnCount; ++k)
            EXPECT_EQ((*columns)[k].name, kParameterColumns[k]);
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(*db, v.name);
        ASSERT_TRUE(rows.ok()) << rows.error();
        ASSERT_EQ(rows->size(), v.rows.size());
        // Rows are compared in order, on code, default and attribute only.
        for (std::size_t k = 0; k < v.rows.size(); ++k) {
            EXPECT_EQ((*rows)[k].code, v.rows[k].code);
            EXPECT_EQ((*rows)[k].defaultValue, v.rows[k].defaultValue) << v.rows[k].code;
            EXPECT_EQ((*rows)[k].attribute, v.rows[k].attribute) << v.rows[k].code;
        }
    }
}

TEST_F(FactoryDataTest, EveryRowIsWellFormed) {
    for (const FactoryVersion& v : Data().versions) {
        std::set<std::string> codes;
        for (const ParameterRecord& r : v.rows) {
            SCOPED_TRACE(v.name + " " + r.code);
            // A code may appear only once per version.
            EXPECT_TRUE(codes.insert(r.code).second) << "code appears twice";
            ASSERT_EQ(r.code.size(), 5u);
            EXPECT_NE(std::find(GroupTable.begin(), GroupTable.end(), r.code.substr(0, 2)),
                      GroupTable.end());
            EXPECT_TRUE(r.code[2] == '.' && IsDigit(r.code[3]) && IsDigit(r.code[4]));
            EXPECT_FALSE(r.nameCN.empty() || r.nameEN.empty() || r.nameDE.empty());
            // Only the low six bits are defined; EveryAttributeBitIsUsed checks that each of them
            // occurs.
            EXPECT_EQ(r.attribute & ~0x3F, 0) << "unknown attribute bits";
            // The coefficient is either 1 or a value with decimals.
            EXPECT_TRUE(r.coefficient == 1 || Decimals(r.coefficient) > 0) << r.coefficient;
            EXPECT_FALSE(r.unit.empty()) << "no unit is written NULL";
            EXPECT_EQ(r.currentValue, r.defaultValue);

            // Option rows need matching option counts in all three languages and no limit-code or
            // zero-is-off bits, and their default must convert to a register.
            if (r.IsOption()) {
                const std::vector<std::string> en = SplitOptions(r.optionsEN);
                ASSERT_FALSE(en.empty()) << "option parameter without options";
                EXPECT_EQ(SplitOptions(r.optionsCN).size(), en.size());
                EXPECT_EQ(SplitOptions(r.optionsDE).size(), en.size());
                EXPECT_EQ(r.attribute & (kAttrMinIsCode | kAttrMaxIsCode | kAttrZeroIsOff), 0);
                Result<std::uint16_t> reg =
                    TextToRegister(r.code, r.coefficient, r.attribute, r.defaultValue);
                EXPECT_TRUE(reg.ok()) << reg.error();
                // For three-digit codes the option texts are the values, so each text must
                // round-trip through its leading integer, and the default must be one of the
                // texts; otherwise the default is an index inside the list.
                if (IsThreeDigitCode(r.code)) {
                    for (const std::string& o : en)
                        EXPECT_EQ(OptionValueText(r.code, LeadingInt(o)), o);
                    EXPECT_NE(std::find(en.begin(), en.end(), r.defaultValue), en.end())
                        << "default " << r.defaultValue << " is no option";
                } else {
                    const long long index = LeadingInt(r.defaultValue);
                    EXPECT_EQ(OptionValueText(r.code, index), r.defaultValue);
                    EXPECT_TRUE(index >= 0 && index < static_cast<long long>(en.size()))
                        << "default index " << index << " outside " << en.size() << " options";
                }
                // The numeric checks below do not apply to option rows.
                continue;
            }

            // Numeric rows carry no options; their limits are resolved, and any limit given as a
            // code becomes that parameter's current value.
            EXPECT_TRUE(r.optionsCN.empty() && r.optionsEN.empty() && r.optionsDE.empty());
            std::string min, max;
            ASSERT_TRUE(LimitValue(v, r, r.minValue, r.attribute & kAttrMinIsCode, min));
            ASSERT_TRUE(LimitValue(v, r, r.maxValue, r.attribute & kAttrMaxIsCode, max));
            ExpectStoredNumber(r, min, "Min_Value");
            ExpectStoredNumber(r, max, "Max_Value");
            ExpectStoredNumber(r, r.defaultValue, "Default_Value");
            // The default must lie within the resolved limits, compared in thousandths.
            EXPECT_LE(Milli(min), Milli(r.defaultValue)) << min << " > " << r.defaultValue;
            EXPECT_LE(Milli(r.defaultValue), Milli(max)) << r.defaultValue << " > " << max;
        }
    }
}

// Across a version's rows, the attribute bits ORed together must give 0x3F, so each of the six
// bits is set on at least one row.
TEST_F(FactoryDataTest, EveryAttributeBitIsUsed) {
    for (const FactoryVersion& v : Data().versions) {
        int used = 0;
        for (const ParameterRecord& r : v.rows)
            used |= r.attribute;
        EXPECT_EQ(used, 0x3F) << v.name;
    }
}

TEST_F(FactoryDataTest, CodesWithTheirOwnRulesCarryTheirData) {
    for (const FactoryVersion& v : Data().versions) {
        SCOPED_TRACE(v.name);
        // Both lambdas record a failure and return nullptr, so the checks that follow are skipped
        // instead of dereferencing a missing row.
        auto numeric = [&](const char* code) {
            const ParameterRecord* r = Find(v, code);
            EXPECT_TRUE(r && !r->IsOption()) << code << " is missing or not numeric";
            return r && !r->IsOption() ? r : nullptr;
        };
        auto option = [&](const char* code) {
            const ParameterRecord* r = Find(v, code);
            EXPECT_TRUE(r && r->IsOption()) << code << " is missing or not an option parameter";
            return r && r->IsOption() ? r : nullptr;
        };

        // These codes must all be in hundredths of Hz: coefficient 100, unit "Hz".
        for (const char* code : {"b1.04", "b1.05", "b1.06", "b1.07", "S3.00", "S3.03", "S3.04",
                                 "S3.05", "S0.01", "S0.03", "S0.05"}) {
            if (const ParameterRecord* r = numeric(code)) {
                EXPECT_EQ(r->coefficient, 100) << code;
                EXPECT_EQ(r->unit, "Hz") << code;
            }
        }
        // b1.04 takes both of its limits from other codes, b1.07 below and b1.06 above.
        if (const ParameterRecord* r = numeric("b1.04")) {
            EXPECT_EQ(r->attribute & (kAttrMinIsCode | kAttrMaxIsCode),
                      kAttrMinIsCode | kAttrMaxIsCode);
            EXPECT_EQ(r->minValue, "b1.07");
            EXPECT_EQ(r->maxValue, "b1.06");
        }
        // b0.14 is read-only, and its default, read as a version text, must name the very table it
        // is in.
        if (const ParameterRecord* r = numeric("b0.14")) {
            EXPECT_TRUE(r->attribute & kAttrReadOnly);
            EXPECT_EQ(VersionText(r->defaultValue), v.name) << "b0.14 reports another version";
        }
        option("b0.30");
        option("b0.31");
        if (const ParameterRecord* r = option("b1.00")) {
            // at() throws if the list is shorter, which gtest reports as a failure.
            EXPECT_EQ(SplitOptions(r->optionsEN).at(5), "Serial link");
        }
        if (const ParameterRecord* r = option("b1.02")) {
            EXPECT_EQ(SplitOptions(r->optionsEN).at(2), "Serial link");
        }
        if (const ParameterRecord* r = numeric("S0.08")) {
            EXPECT_TRUE(r->attribute & kAttrZeroIsOff);
        }
        for (const char* code : kPowerCodes)
            numeric(code);

        // X1..X5 follow E0.00 in table order (the status page names the inputs that way) and
        // offer one function list, long enough that hiding the ones in use leaves a choice.
        const auto e000 = std::find_if(v.rows.begin(), v.rows.end(),
                                       [](const ParameterRecord& r) { return r.code == "E0.00"; });
        ASSERT_NE(e000, v.rows.end());
        for (int k = 1; k <= 5; ++k) {
            // The bounds are checked before dereferencing e000 + k, so a short table fails here
            // instead of reading past the end.
            ASSERT_LT(std::distance(v.rows.begin(), e000) + k, std::ssize(v.rows));
            const ParameterRecord& x = *(e000 + k);
            // For k from 1 to 5 this gives E0.01 to E0.05.
            EXPECT_EQ(x.code, Format("E0.0%d", k));
            EXPECT_TRUE(x.IsOption());
            EXPECT_EQ(x.optionsCN, e000->optionsCN);
            EXPECT_EQ(x.optionsEN, e000->optionsEN);
            EXPECT_EQ(x.optionsDE, e000->optionsDE);
        }
        EXPECT_GE(SplitOptions(e000->optionsEN).size(), 12u);

        // At least one signed code must have a literal negative minimum; code-valued limits start
        // with a letter, so IsNumberText leaves them out.
        bool negativeSigned = false;
        for (std::string_view code : kSignedCodes) {
            const ParameterRecord* r = Find(v, code);
            EXPECT_NE(r, nullptr) << code;
            if (r && !r->IsOption() && IsNumberText(r->minValue) && r->minValue[0] == '-')
                negativeSigned = true;
        }
        EXPECT_TRUE(negativeSigned) << "no signed code takes a negative value";
        // Each three-digit code must be an option parameter; the temporary string lives until the
        // end of the call.
        for (std::string_view code : kThreeDigitCodes)
            option(std::string(code).c_str());

        numeric("E4.02");
        // E4.20 to E4.22 are read-only whole numbers.
        for (const char* code : {"E4.20", "E4.21", "E4.22"}) {
            if (const ParameterRecord* r = numeric(code)) {
                EXPECT_TRUE(r->attribute & kAttrReadOnly) << code;
                EXPECT_EQ(r->coefficient, 1) << code;
            }
        }
        if (const ParameterRecord* r = numeric("H0.03")) {
            EXPECT_EQ(r->minValue, "1");
            EXPECT_EQ(r->maxValue, "247");
        }
        // H0.10 to H0.17 must each exist.
        for (int k = 10; k <= 17; ++k)
            EXPECT_NE(Find(v, Format("H0.%02d", k)), nullptr) << k;
    }
}

// The differences between two versions, computed from their tables.
struct Gaps {
    // codes holds codes found in only one of the two versions; optionValues maps a code that is an
    // option in both to the values offered by exactly one of them.
    std::set<std::string> codes;
    std::map<std::string, std::set<long long>> optionValues;
};

// Codes are checked in both directions. For example, a code offering {0, 1, 2} in one version and
// {0, 1} in the other is recorded with {2}.
Gaps Differences(const FactoryVersion& a, const FactoryVersion& b) {
    Gaps gaps;
    for (auto [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (const ParameterRecord& r : x->rows)
            if (!Find(*y, r.code)) gaps.codes.insert(r.code);
    for (const ParameterRecord& r : a.rows) {
        const ParameterRecord* other = Find(b, r.code);
        // Only codes that are option parameters in both versions can differ in option values.
        if (!other || !r.IsOption() || !other->IsOption()) continue;
        std::set<long long> mine = OptionValues(r), theirs = OptionValues(*other), differ;
        std::set_symmetric_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                                      std::inserter(differ, differ.end()));
        if (!differ.empty()) gaps.optionValues[r.code] = differ;
    }
    return gaps;
}

// The differences as a row of InterVersion names them.
Gaps Listed(const InterVersionRow& row) {
    // parameterGap is a ';'-separated list of codes, and optionGap holds entries such as
    // "b1.00:5,6", which becomes b1.00 with {5, 6}. Duplicates fail the test.
    Gaps gaps;
    for (const std::string& code : SplitSkipEmpty(row.parameterGap, ';'))
        EXPECT_TRUE(gaps.codes.insert(code).second) << code << " listed twice";
    for (const std::string& entry : SplitSkipEmpty(row.optionGap, ';')) {
        // An entry needs a five-character code, a colon and at least one value, so more than six
        // characters.
        EXPECT_GT(entry.size(), 6u) << entry;
        if (entry.size() <= 6) continue;
        EXPECT_EQ(entry[5], ':') << entry;
        std::set<long long>& values = gaps.optionValues[entry.substr(0, 5)];
        EXPECT_TRUE(values.empty()) << entry.substr(0, 5) << " has two entries";
        for (const std::string& value : SplitSkipEmpty(entry.substr(6), ','))
            EXPECT_TRUE(values.insert(LeadingInt(value)).second) << entry;
    }
    return gaps;
}

// There must be one row per unordered pair of versions: with n versions, n(n-1)/2 rows.
TEST_F(FactoryDataTest, InterVersionNamesExactlyTheDifferences) {
    const auto& versions = Data().versions;
    std::map<std::string, const InterVersionRow*> rows;
    for (const InterVersionRow& row : Data().interVersion)
        EXPECT_TRUE(rows.emplace(row.versionPair, &row).second) << row.versionPair << " twice";
    EXPECT_EQ(rows.size(), versions.size() * (versions.size() - 1) / 2);

    for (std::size_t later = 0; later < versions.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            // The key is the later version's name followed by the earlier one's; for indexes 1 and
            // 0 it is versions[1].name + versions[0].name.
            const std::string pair = versions[later].name + versions[earlier].name;
            SCOPED_TRACE(pair);
            auto row = rows.find(pair);
            ASSERT_NE(row, rows.end()) << "no InterVersion row";
            const Gaps expected = Differences(versions[later], versions[earlier]);
            const Gaps listed = Listed(*row->second);
            EXPECT_EQ(listed.codes, expected.codes);
            EXPECT_EQ(listed.optionValues, expected.optionValues);
            // The versions really differ, in codes and in option values.
            EXPECT_FALSE(expected.codes.empty());
            EXPECT_FALSE(expected.optionValues.empty());
        }
    }
}

// A power section whose name begins with "single" counts as single-phase.
bool IsSinglePhase(const std::string& power) {
    return power.rfind("single", 0) == 0;
}

TEST_F(FactoryDataTest, ModuleFileGivesEveryPowerItsStartValues) {
    std::ifstream in(kModuleFile, std::ios::binary);
    ASSERT_TRUE(in) << kModuleFile;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    // The file must be plain ASCII with CRLF line ends; a '\n' at the very first byte fails,
    // because it has no '\r' before it.
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        ASSERT_LT(static_cast<unsigned char>(bytes[k]), 0x80) << "not plain ASCII at byte " << k;
        if (bytes[k] == '\n') {
            ASSERT_TRUE(k > 0 && bytes[k - 1] == '\r') << "LF without CR at " << k;
        }
    }

    const IniFile ini = IniFile::Parse(bytes);
    std::vector<std::string> powers;
    for (const ModelCode& m : kModelCodes)
        powers.emplace_back(m.power);
    // The sections, in order, must be exactly the powers of kModelCodes.
    EXPECT_EQ(ini.Sections(), powers);

    // Station creation replaces the limits of these three by the unit's phase.
    const std::map<std::string, std::pair<std::array<const char*, 2>, std::array<const char*, 2>>>
        phaseLimits = {{"b0.20", {{"200", "240"}, {"380", "480"}}},
                       {"E4.02", {{"300", "390"}, {"600", "885"}}},
                       {"S3.20", {{"300", "390"}, {"600", "885"}}}};

    for (const std::string& power : powers) {
        for (const char* code : kPowerCodes) {
            SCOPED_TRACE(power + " " + code);
            const std::string value = ini.Get(power, code, "", 100);
            ASSERT_FALSE(value.empty()) << "no start value";
            // The start value must fit every version's limits and register, since any version may
            // be chosen for a station.
            for (const FactoryVersion& v : Data().versions) {
                const ParameterRecord* r = Find(v, code);
                ASSERT_NE(r, nullptr) << v.name;
                std::string min, max;
                ASSERT_TRUE(LimitValue(v, *r, r->minValue, r->attribute & kAttrMinIsCode, min));
                ASSERT_TRUE(LimitValue(v, *r, r->maxValue, r->attribute & kAttrMaxIsCode, max));
                // For these codes the table limits are replaced by the phase's pair, as station
                // creation does; for example, a single-phase power's b0.20 must lie between 200
                // and 240.
                if (auto phase = phaseLimits.find(code); phase != phaseLimits.end()) {
                    const auto& limits =
                        IsSinglePhase(power) ? phase->second.first : phase->second.second;
                    min = limits[0];
                    max = limits[1];
                }
                ExpectStoredNumber(*r, value, "module value");
                EXPECT_LE(Milli(min), Milli(value)) << value << " below " << min;
                EXPECT_LE(Milli(value), Milli(max)) << value << " above " << max;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
