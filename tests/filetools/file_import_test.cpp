// SPDX-License-Identifier: GPL-3.0-or-later
// Import of a ".kvp" file as a new station, against copies of the shipped databases: values by
// code, their check by the value rules, the choices the operator has, and the refusals that
// leave the User Database as it was.
#include "filetools/file_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "data/parameter_table.h"
#include "filetools/file_export.h"
#include "filetools/kvp_codec.h"
#include "stations/station_db_fixture.h"
#include "support/files.h"
#include "support/station_table.h"

namespace velmora {
namespace {

using test::ModuleValueFor;

// The power used by default in these tests. Its phase sets b0.20's limits to 380 and 480, as the
// first test checks.
constexpr char kPower[] = "three phase_4.0kW";

// On duplicate codes emplace keeps the first row.
std::map<std::string, ParameterRecord> ByCode(const std::vector<ParameterRecord>& rows) {
    std::map<std::string, ParameterRecord> map;
    for (const ParameterRecord& r : rows)
        map.emplace(r.code, r);
    return map;
}

std::vector<std::string> CodesOf(const std::vector<InvalidValue>& values) {
    std::vector<std::string> codes;
    for (const InvalidValue& v : values)
        codes.push_back(v.code);
    return codes;
}

// Position of the code in kPowerDependentCodes, or the list's size when it is absent.
std::size_t PowerCodeIndex(const std::string& code) {
    return static_cast<std::size_t>(
        std::find(kPowerDependentCodes.begin(), kPowerDependentCodes.end(), code) -
        kPowerDependentCodes.begin());
}

// Position of the power in kPowerCapacities, or the list's size when it is absent.
std::size_t PowerIndex(const std::string& power) {
    return static_cast<std::size_t>(
        std::find(kPowerCapacities.begin(), kPowerCapacities.end(), power) -
        kPowerCapacities.begin());
}

class FileImportTest : public test::StationDbTest {
  protected:
    // A file of the factory values of a version, in factory order.
    ParameterFile FactoryFile(const std::string& power = kPower,
                              const std::string& version = "01V03") {
        // Name "Pump", address "5" and comment "hall 2", with the Default Database table of the
        // version as the values.
        return ParameterFileOf("Pump", version, "5", power, "hall 2",
                               test::TableRows(*default_, version));
    }

    // Changes the value in place, so the pair keeps its position, and fails the test if the file
    // has no such code.
    static void Set(ParameterFile& file, const std::string& code, const std::string& value) {
        for (auto& [c, v] : file.values)
            if (c == code) {
                v = value;
                return;
            }
        ADD_FAILURE() << "the file has no " << code;
    }

    // The plan of a file written to disk and read back, as the command reads it.
    ImportPlan Plan(const ParameterFile& file) {
        // Written with WriteParameterFile and read back by path, so the file codec is part of
        // every plan these tests check.
        const std::string path = (dir_ / "in.kvp").string();
        EXPECT_TRUE(WriteParameterFile(path, file).ok());
        Checked<ImportPlan> plan = PrepareImport(*default_, path);
        EXPECT_TRUE(plan.ok()) << plan.error();
        // An empty plan after a failed expectation lets the test go on to report more.
        return plan.ok() ? *plan : ImportPlan{};
    }

    ImportChoices Choices(std::string name, std::string address = "9",
                          InvalidValues invalid = InvalidValues::Refuse) {
        // Every station these tests import gets the comment "imported", and invalid values are
        // refused unless another choice is given.
        return {std::move(name), std::move(address), "imported", invalid};
    }

    // Imports and fails the test when the import is refused.
    ImportReport Import(const ImportPlan& plan, const ImportChoices& choices) {
        // ImportStation adds to the registry's User Database, which RowsOf then reads.
        Checked<ImportReport> report = ImportStation(*registry_, plan, choices);
        EXPECT_TRUE(report.ok()) << report.error();
        return report.ok() ? *report : ImportReport{};
    }

    std::map<std::string, ParameterRecord> RowsOf(const std::string& table) {
        return ByCode(test::TableRows(*user_, table));
    }
};

TEST_F(FileImportTest, PairsInAnyOrderGoIntoTheirOwnCodes) {
    ParameterFile file = FactoryFile();
    const std::map<std::string, std::string> changed = {
        {"b0.03", "0"},    {"b0.05", "2.50"},  {"S0.08", "3.0"},
        {"E2.35", "011"},  {"b0.20", "400"},   {"S2.02", "400"},
        {"E2.12", "-5.0"}, {"b1.05", "60.00"}, {"b1.06", "55.00"},
    };
    for (const auto& [code, value] : changed)
        Set(file, code, value);
    // The same pairs in reverse order must give the same rows.
    ParameterFile reversed = file;
    std::reverse(reversed.values.begin(), reversed.values.end());

    Import(Plan(file), Choices("InOrder"));
    const ImportReport report = Import(Plan(reversed), Choices("Reversed"));
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_TRUE(report.missing.empty());

    const auto inOrder = RowsOf("InOrder_01V03");
    const auto rows = RowsOf("Reversed_01V03");
    ASSERT_EQ(rows.size(), test::TableRows(*default_, "01V03").size());
    for (const auto& [code, value] : file.values) {
        // H0.03 takes the address typed in the dialog, "9", and not the file's value.
        const std::string expected = code == "H0.03" ? "9" : value;
        EXPECT_EQ(rows.at(code).currentValue, expected) << code;
        EXPECT_EQ(inOrder.at(code).currentValue, expected) << code;
    }
    // The power-dependent rows keep the file's values and take the module file's defaults and
    // the phase's limits.
    for (const std::string& code : kPowerDependentCodes)
        EXPECT_EQ(rows.at(code).defaultValue,
                  ModuleValueFor(PowerIndex(kPower), PowerCodeIndex(code)))
            << code;
    EXPECT_EQ(rows.at("b0.20").minValue, "380");
    EXPECT_EQ(rows.at("b0.20").maxValue, "480");
    EXPECT_EQ(rows.at("b0.20").currentValue, "400");
    // The registry records that a station was added and its name, which the refusal tests check
    // stays unset.
    EXPECT_TRUE(registry_->StationAdded);
    EXPECT_EQ(registry_->lastAddedName, "Reversed");

    Result<std::vector<StationRow>> stations = registry_->Stations();
    ASSERT_TRUE(stations.ok());
    // The imported station is the last one listed.
    const StationRow& added = stations->back();
    EXPECT_EQ(added.nodeName, "Reversed_01V03");
    EXPECT_EQ(added.address, "9");
    EXPECT_EQ(added.power, kPower);
    EXPECT_EQ(added.comment, "imported");
}

TEST_F(FileImportTest, EveryValueIsCheckedByTheValueRules) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::vector<std::string> invalid;
        std::string power = kPower;
    };
    // A case's invalid list is in the order plan.invalid reports it.
    const Case cases[] = {
        {"factory values", {}, {}},
        {"not a number", {{"b0.05", "abc"}}, {"b0.05"}},
        {"above the maximum", {{"b0.05", "100.01"}}, {"b0.05"}},
        {"no such option", {{"b0.03", "2"}}, {"b0.03"}},
        {"not an option text", {{"E2.35", "11"}}, {"E2.35"}},
        // b1.06's maximum is b1.05: the file's b1.05, not the factory's 50.00.
        {"limit from the file allows", {{"b1.05", "60.00"}, {"b1.06", "55.00"}}, {}},
        {"limit from the file refuses", {{"b1.05", "60.00"}, {"b1.06", "65.00"}}, {"b1.06"}},
        // An invalid limit stands back for its default, and its dependents follow that.
        {"invalid limit, dependent within the default",
         {{"b1.05", "x"}, {"b1.06", "45.00"}, {"b1.04", "40.00"}},
         {"b1.05"}},
        {"invalid limit, dependent beyond the default",
         {{"b1.05", "x"}, {"b1.06", "55.00"}},
         {"b1.05", "b1.06"}},
        {"the phase limits of the file's power",
         {{"b0.20", "380"}},
         {"b0.20"},
         "single phase_0.4kW"},
        {"the address comes from the dialog", {{"H0.03", "999"}}, {}},
    };
    for (const Case& c : cases) {
        ParameterFile file = FactoryFile(c.power);
        // Under the single phase the three rows with phase limits are moved into range first. The
        // case's own values are applied after that, so b0.20's 380 replaces 220.
        if (c.power != kPower) {
            // Values within the single phase's limits of the three rows that have them.
            Set(file, "b0.20", "220");
            Set(file, "S3.20", "385");
            Set(file, "E4.02", "375");
        }
        for (const auto& [code, value] : c.values)
            Set(file, code, value);
        const ImportPlan plan = Plan(file);
        EXPECT_EQ(CodesOf(plan.invalid), c.invalid) << c.what;
        // A conflict would be a default that the file's own limits refuse; ImportRefusal's text is
        // shown when one occurs.
        EXPECT_TRUE(plan.conflicts.empty()) << c.what << ": " << InEnglish(ImportRefusal(plan, {}));
        // Each reason's English text names its code.
        for (const InvalidValue& v : plan.invalid)
            EXPECT_NE(InEnglish({v.reason}).find(v.code), std::string::npos)
                << c.what << ": " << InEnglish({v.reason});
    }
}

TEST_F(FileImportTest, InvalidValuesAreRefusedOrTakeTheirFactoryDefaults) {
    ParameterFile file = FactoryFile();
    Set(file, "b0.05", "abc");
    Set(file, "b0.03", "2");
    const ImportPlan plan = Plan(file);
    ASSERT_EQ(CodesOf(plan.invalid), (std::vector<std::string>{"b0.03", "b0.05"}));

    const std::vector<std::string> before = Tables();
    Checked<ImportReport> refused = ImportStation(*registry_, plan, Choices("Refused"));
    ASSERT_FALSE(refused.ok());
    // The refusal counts the invalid values and quotes b0.05's reason.
    EXPECT_NE(refused.error().find("2 invalid value(s)"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(InEnglish({plan.invalid[1].reason})), std::string::npos);
    // The refused import created no table and added no station.
    EXPECT_EQ(Tables(), before);
    EXPECT_FALSE(registry_->StationAdded);

    const ImportReport report =
        Import(plan, Choices("Defaults", "9", InvalidValues::UseFactoryDefaults));
    EXPECT_EQ(report.replaced, (std::vector<std::string>{"b0.03", "b0.05"}));
    const auto rows = RowsOf("Defaults_01V03");
    // The factory defaults are 1.00 for b0.05 and 1 for b0.03.
    EXPECT_EQ(rows.at("b0.05").currentValue, "1.00");
    EXPECT_EQ(rows.at("b0.03").currentValue, "1");
    EXPECT_NE(InEnglish(ImportNotes(report)).find("b0.03, b0.05"), std::string::npos)
        << InEnglish(ImportNotes(report));
}

TEST_F(FileImportTest, DefaultsOutsideTheFilesOwnLimitsCannotBeImported) {
    // A maximum frequency of 40 Hz leaves the factory's 45 and 50 Hz of the frequencies held
    // below it invalid, and their defaults too.
    ParameterFile file = FactoryFile();
    // With 40.00 as the maximum frequency, the defaults of these rows are also above their
    // maximum, so they are conflicts as well as invalid values.
    Set(file, "b1.05", "40.00");
    const ImportPlan plan = Plan(file);
    const std::vector<std::string> above = {"b1.06", "E3.08", "E3.09", "E3.10", "E3.11",
                                            "E3.12", "E3.13", "E3.14", "H0.16"};
    EXPECT_EQ(CodesOf(plan.invalid), above);
    EXPECT_EQ(CodesOf(plan.conflicts), above);
    const std::vector<std::string> before = Tables();
    // Neither choice helps, because a factory default cannot replace a value that is itself out of
    // range.
    for (InvalidValues choice : {InvalidValues::Refuse, InvalidValues::UseFactoryDefaults}) {
        Checked<ImportReport> refused =
            ImportStation(*registry_, plan, Choices("Low", "9", choice));
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("cannot be imported"), std::string::npos) << refused.error();
        EXPECT_NE(
            refused.error().find("\nThe value \"50.00\" of E3.09 is above its maximum 40.00."),
            std::string::npos)
            << refused.error();
    }
    EXPECT_EQ(Tables(), before);
}

TEST_F(FileImportTest, SkippedAndMissingCodesAreListed) {
    ParameterFile file = FactoryFile();
    Set(file, "b0.05", "2.00");
    // A code the version lacks, and a second b0.05 whose later value is skipped while the first,
    // 2.00, is kept.
    file.values.emplace_back("Z9.99", "1");     // the version has no such code
    file.values.emplace_back("b0.05", "3.00");  // a second time
    file.values.erase(std::find_if(file.values.begin(), file.values.end(),
                                   [](const auto& p) { return p.first == "b0.03"; }));
    // b0.04 is set after the erase, so the erase of b0.03 does not disturb it.
    Set(file, "b0.04", "0");
    const ImportPlan plan = Plan(file);
    // Skipped codes are listed in the order the file holds them.
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{"Z9.99", "b0.05"}));
    EXPECT_EQ(plan.missing, std::vector<std::string>{"b0.03"});

    const ImportReport report = Import(plan, Choices("Partial"));
    const auto rows = RowsOf("Partial_01V03");
    EXPECT_EQ(rows.at("b0.05").currentValue, "2.00");
    // A code missing from the file keeps its default.
    EXPECT_EQ(rows.at("b0.03").currentValue, rows.at("b0.03").defaultValue);
    EXPECT_EQ(rows.at("b0.04").currentValue, "0");
    const std::string notes = InEnglish(ImportNotes(report));
    EXPECT_NE(notes.find("skipped"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Z9.99, b0.05"), std::string::npos) << notes;
    EXPECT_NE(notes.find("keep their defaults: b0.03"), std::string::npos) << notes;
}

TEST_F(FileImportTest, RefusedFilesCreateNothing) {
    const std::vector<std::string> before = Tables();
    struct Case {
        const char* what;
        std::string version;
        std::string power;
        const char* key;
        const char* refusal;
    };
    // All three bad version texts get the same refusal as a version that is too old, whether the
    // text is an unknown version, not a table name, or a table that is not a version.
    const Case cases[] = {
        {"unknown version", "09V99", kPower, kImportVersionTooLow, "Software version is too low"},
        {"version that is no table name", "0[1]V", kPower, kImportVersionTooLow,
         "Software version is too low"},
        {"a table of the Default Database that is no version", "InterVersion", kPower,
         kImportVersionTooLow, "Software version is too low"},
        {"unknown power", "01V03", "three phase_5.5kW", "ID_IMPORT_BAD_POWER",
         "\"three phase_5.5kW\" of the parameter"},
    };
    for (const Case& c : cases) {
        ParameterFile file = FactoryFile(kPower, "01V03");
        file.version = c.version;
        file.power = c.power;
        // This overload takes the file itself, without writing it to disk.
        Checked<ImportPlan> plan = PrepareImport(*default_, file);
        ASSERT_FALSE(plan.ok()) << c.what;
        EXPECT_EQ(plan.refusal().front().key, c.key) << plan.error();
        EXPECT_NE(plan.error().find(c.refusal), std::string::npos) << plan.error();
    }
    const std::string path = (dir_ / "broken.kvp").string();
    std::vector<std::string> texts = ParameterFileTexts(FactoryFile());
    // Changing the last text by one is enough for PrepareImport to report the file as broken.
    texts.back() = std::to_string(std::stoi(texts.back()) + 1);  // as 600 changed to 601
    test::WriteBytes(path, EncodeTextList(texts));
    Checked<ImportPlan> broken = PrepareImport(*default_, path);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.refusal().front().key, kParameterFileBroken);
    // Only the first line of the error is compared.
    EXPECT_EQ(broken.error().substr(0, broken.error().find('\n')), "The parameter file is broke!");
    EXPECT_EQ(Tables(), before);
}

TEST_F(FileImportTest, NameAndAddressAreCheckedBeforeAnythingIsCreated) {
    ParameterFile file = FactoryFile();
    // Characters not allowed in a name are dropped: the dot, '!', brackets and the backquote.
    file.name = "Pu.mp![1]`";
    EXPECT_EQ(Plan(file).name, "Pump1");
    file.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Names are cut to 20 characters, counted as characters rather than bytes.
    EXPECT_EQ(Plan(file).name, "ABCDEFGHIJKLMNOPQRST");
    file.name = "Süd-Pumpe Ölkühler Nr 2";
    EXPECT_EQ(Plan(file).name, "Süd-Pumpe Ölkühler N");
    file.name = "  Süd-Pumpe Ölkühler  2";  // blanks at the ends, also where the cut falls
    // Blanks at either end are removed, including those the cut leaves at the end.
    EXPECT_EQ(Plan(file).name, "Süd-Pumpe Ölkühler");
    file.comment = std::string(130, 'c');
    // Comments are cut to 120 characters.
    EXPECT_EQ(Plan(file).comment, std::string(120, 'c'));

    ASSERT_NO_FATAL_FAILURE(Add(Station("Taken", "02V01")));
    const ImportPlan plan = Plan(FactoryFile());
    EXPECT_EQ(CheckImportName(*registry_, "Taken").error(),
              "The name is occupied! Enter a new name.");
    EXPECT_TRUE(CheckImportName(*registry_, "Free").ok());

    const std::vector<std::string> before = Tables();
    struct Case {
        std::string name, address;
        const char* refusal;
    };
    // Addresses must be whole numbers from 1 to 247. A dot is refused here even though Plan drops
    // it from file names. Names starting with "sqlite_" are refused, a prefix SQLite keeps for
    // itself. A blank name, including the ideographic space, counts as empty, and trailing blanks
    // are removed before the occupancy check.
    const Case cases[] = {
        {"Taken", "9", "The name is occupied! Enter a new name."},
        {"Free", "0", "not a number from 1 to 247"},
        {"Free", "248", "not a number from 1 to 247"},
        {"Free", "999", "not a number from 1 to 247"},
        {"Free", "12a", "not a number from 1 to 247"},
        {"Free", "", "not a number from 1 to 247"},
        {"Fr.ee", "9", "holds the character \".\""},
        {"sqlite_x", "9", "reserved by the database"},
        {"", "9", "Enter a name"},
        {" \u3000 ", "9", "Enter a name"},
        {"Taken ", "9", "The name is occupied! Enter a new name."},
    };
    for (const Case& c : cases) {
        Checked<ImportReport> refused = ImportStation(*registry_, plan, Choices(c.name, c.address));
        ASSERT_FALSE(refused.ok()) << c.name << " " << c.address;
        EXPECT_NE(refused.error().find(c.refusal), std::string::npos) << refused.error();
    }
    EXPECT_EQ(Tables(), before);
    // Blanks and the tab are trimmed, and 247, the upper bound, is accepted.
    EXPECT_EQ(Import(plan, Choices(" Free\t", "247")).name, "Free");
    EXPECT_EQ(RowsOf("Free_01V03").at("H0.03").currentValue, "247");
}

TEST_F(FileImportTest, AddressAndCommentAreKeptAsAStationKeepsThem) {
    struct Case {
        std::string address, proposed;
    };
    // Leading zeros are dropped only when the rest is digits, so "010" becomes "10". "0" and "000"
    // become "0" and are refused later by the range check. Texts with other characters are kept as
    // written.
    const Case addresses[] = {
        {"5", "5"},           {"010", "10"},
        {"0012", "12"},       {"1000", "1000"},  // whole, for the range check to refuse, never cut
        {"0", "0"},           {"000", "0"},
        {" 12abc", " 12abc"}, {"+5", "+5"},
    };
    for (const Case& c : addresses) {
        ParameterFile file = FactoryFile();
        file.address = c.address;
        EXPECT_EQ(Plan(file).address, c.proposed) << c.address;
    }
    // Control characters of either set are dropped, from the file's comment and a typed one.
    const std::string withControls = std::string("c\0d", 3) + "\te\x7F\u0085f\u00A0g";
    const std::string clean = "cdef\u00A0g";
    ParameterFile file = FactoryFile();
    file.comment = withControls;
    const ImportPlan plan = Plan(file);
    EXPECT_EQ(plan.comment, clean);

    ImportChoices typed = Choices("Typed", "010");
    typed.comment = withControls;
    Import(plan, typed);
    Checked<StationRow> station = FindStation(*registry_, "Typed");
    ASSERT_TRUE(station.ok()) << station.error();
    EXPECT_EQ(station->address, "10");
    EXPECT_EQ(station->comment, clean);
    // H0.03 holds the address as proposed, without its leading zero.
    EXPECT_EQ(RowsOf("Typed_01V03").at("H0.03").currentValue, "10");
    // The range check still sees the number: leading zeros do not make 248 a valid address.
    Checked<ImportReport> refused = ImportStation(*registry_, plan, Choices("High", "0248"));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not a number from 1 to 247"), std::string::npos)
        << refused.error();
}

TEST_F(FileImportTest, AnExportedStationImportsAsAnEqualStation) {
    // The shipped start values, which the value rules accept (the fixture's tell keys apart).
    std::filesystem::copy_file(VELMORA_SOURCE_DIR "/data/KVD7700_Module.ini",
                               dir_ / "KVD7700_Module.ini",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(Add(Station("Pump", "02V01", kPower, "5")));
    for (const auto& [code, value] : std::map<std::string, std::string>{
             {"b0.05", "2.50"}, {"S2.02", "400"}, {"b0.03", "0"}, {"E2.35", "011"}})
        ASSERT_TRUE(SetCurrentValue(*user_, "Pump_02V01", code, value).ok());
    Checked<StationRow> pump = FindStation(*registry_, "Pump");
    ASSERT_TRUE(pump.ok()) << pump.error();
    const std::string path = (dir_ / "Pump.kvp").string();
    ASSERT_TRUE(ExportStation(*user_, *pump, path, ExportFormat::ParameterFile).ok());

    Checked<ImportPlan> plan = PrepareImport(*default_, path);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->name, "Pump");
    EXPECT_EQ(plan->address, "5");
    EXPECT_TRUE(plan->invalid.empty()) << InEnglish(ImportRefusal(*plan, {}));
    Import(*plan, Choices("Copy", "12"));

    const std::vector<ParameterRecord> source = test::TableRows(*user_, "Pump_02V01");
    const std::vector<ParameterRecord> copy = test::TableRows(*user_, "Copy_02V01");
    ASSERT_EQ(copy.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        ParameterRecord expected = source[i];
        // The only expected difference is the address, which comes from the dialog.
        if (expected.code == "H0.03") expected.currentValue = "12";
        const ParameterRecord& r = copy[i];
        // Every column is compared, including the German name, row by row in table order.
        EXPECT_EQ(
            std::tie(r.index, r.code, r.minValue, r.maxValue, r.currentValue, r.defaultValue,
                     r.coefficient, r.unit, r.attribute, r.nameEN, r.optionsEN, r.nameCN, r.nameDE),
            std::tie(expected.index, expected.code, expected.minValue, expected.maxValue,
                     expected.currentValue, expected.defaultValue, expected.coefficient,
                     expected.unit, expected.attribute, expected.nameEN, expected.optionsEN,
                     expected.nameCN, expected.nameDE))
            << r.code;
    }
}

}  // namespace
}  // namespace velmora
