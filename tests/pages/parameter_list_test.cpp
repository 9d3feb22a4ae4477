// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter list page without widgets: tabs, rows, the off-line and on-line edit paths, the
// limit cascade, the fault record and the timer housekeeping. On-line cases run against
// velmora-sim.
#include <gtest/gtest.h>

#include <algorithm>

#include "comm/connection.h"
#include "data/param_value.h"
#include "pages/parameter_list.h"
#include "program/message_catalogue.h"
#include "station_fixture.h"
#include "stations/station_snapshots.h"
#include "workflows/customer_groups.h"

namespace velmora {
namespace {

class ParameterListTest : public test::StationFixture {
  protected:
    void SetUp() override {
        StationFixture::SetUp();
        page_ = std::make_unique<ParameterList>(station_);
        Status built = page_->BuildTabs();
        ASSERT_TRUE(built.ok()) << built.error();
    }

    // Shows the tab of a group and returns the row of a code on it.
    int Show(int tab, const std::string& code) {
        Status loaded = page_->LoadRows(tab);
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return RowOf(code);
    }
    int RowOf(const std::string& code) const {
        const auto& rows = page_->rows();
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const PageRow& r) { return r.code == code; });
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }
    std::string Shown(const std::string& code) const {
        int row = RowOf(code);
        return row < 0 ? "(not listed)" : page_->rows()[static_cast<std::size_t>(row)].current;
    }
    ParameterEdit Begin(const std::string& code) {
        Result<ParameterEdit> edit = page_->BeginEdit(RowOf(code));
        EXPECT_TRUE(edit.ok()) << edit.error();
        return edit.ok() ? *edit : ParameterEdit{};
    }
    void FinishNumeric(const ParameterEdit& edit, const std::string& result) {
        Status s = page_->FinishNumericEdit(edit, result);
        EXPECT_TRUE(s.ok()) << s.error();
    }
    void FinishOption(const ParameterEdit& edit, int index, const std::string& text) {
        Status s = page_->FinishOptionEdit(edit, index, text);
        EXPECT_TRUE(s.ok()) << s.error();
    }
    std::vector<std::string> TemplateCodes(const std::string& prefix) const {
        std::vector<std::string> codes;
        for (const ParameterRecord& r : template_)
            if (r.code.rfind(prefix, 0) == 0) codes.push_back(r.code);
        return codes;
    }

    static constexpr int kB1 = 1, kS0 = 2, kE0 = 5, kE2 = 7, kE4 = 9;
    std::unique_ptr<ParameterList> page_;
};

TEST_F(ParameterListTest, TabsAndRows) {
    const std::vector<std::string> standard = {"b0 Group", "b1 Group", "S0 Group", "S2 Group",
                                               "S3 Group", "E0 Group", "E1 Group", "E2 Group",
                                               "E3 Group", "E4 Group", "H0 Group"};
    EXPECT_EQ(page_->tabLabels(), standard);

    // The S0 tab lists exactly the S0 rows, in table order.
    ASSERT_TRUE(page_->LoadRows(kS0).ok());
    EXPECT_EQ(page_->currentGroup(), "S0");
    std::vector<std::string> listed;
    for (const PageRow& r : page_->rows())
        listed.push_back(r.code);
    EXPECT_EQ(listed, TemplateCodes("S0"));
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(page_->editableCells().size() + page_->comboCells().size(), listed.size());

    // Row texts follow the list rules; the cell lists carry what the dialogs need.
    const PageRow& s001 = page_->rows()[static_cast<std::size_t>(RowOf("S0.01"))];
    EXPECT_EQ(s001.name, "V/F frequency point 1");
    EXPECT_EQ(s001.min, "0.00 Hz");
    EXPECT_EQ(s001.max, "S0.03");
    EXPECT_EQ(s001.current, "12.50 Hz");
    EXPECT_EQ(page_->editableCells().front().code, "S0.01");  // S0.00 is an option row
    EXPECT_EQ(page_->comboCells().front().code, "S0.00");
    ASSERT_TRUE(page_->LoadRows(kE0).ok());
    auto e001 = std::find_if(page_->comboCells().begin(), page_->comboCells().end(),
                             [](const OptionCell& c) { return c.code == "E0.01"; });
    ASSERT_NE(e001, page_->comboCells().end());
    EXPECT_EQ(e001->attribute, 0x12);
    EXPECT_EQ(SplitOptions(e001->options)[1], "Forward run");
    EXPECT_EQ(Shown("E0.01"), "Forward run");
    ASSERT_TRUE(page_->LoadRows(0).ok());
    auto b000 = std::find_if(page_->editableCells().begin(), page_->editableCells().end(),
                             [](const EditableCell& c) { return c.code == "b0.00"; });
    ASSERT_NE(b000, page_->editableCells().end());
    EXPECT_EQ(b000->unit, "");  // "NULL" is no unit

    // Each customer group adds a tab at the end, listing the rows whose column holds 1.
    std::vector<bool> members(template_.size(), false);
    members[3] = members[40] = true;
    Result<GroupCreation> created = CreateGroup(*user_, kTable, "A", members);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(page_->BuildTabs().ok());
    ASSERT_EQ(page_->tabLabels().size(), 12u);
    EXPECT_EQ(page_->tabLabels().back(), "A Group");
    ASSERT_TRUE(page_->LoadRows(11).ok());
    EXPECT_EQ(page_->currentGroup(), "A");
    ASSERT_EQ(page_->rows().size(), 2u);
    EXPECT_EQ(page_->rows()[0].code, template_[3].code);
    EXPECT_EQ(page_->rows()[1].code, template_[40].code);

    // A tab that is not there lists nothing.
    ASSERT_TRUE(page_->LoadRows(12).ok());
    EXPECT_TRUE(page_->rows().empty());
}

TEST_F(ParameterListTest, OffLineUpperLimitLowersTheLowerLimitAndShowsIt) {
    SetValue("b1.06", "50.00");
    SetValue("b1.07", "45.00");
    Show(kB1, "b1.06");
    ParameterEdit edit = Begin("b1.06");
    ASSERT_EQ(edit.kind, ParameterEdit::Kind::Numeric);
    EXPECT_FALSE(edit.online);
    EXPECT_EQ(edit.value, "50.00");
    EXPECT_EQ(edit.shown, "50.00 Hz");
    EXPECT_EQ(edit.caption, "b1.06: Upper frequency limit");
    EXPECT_EQ(edit.minText, "b1.07");
    EXPECT_EQ(edit.coefficient, 100);

    FinishNumeric(edit, "40.00");
    EXPECT_EQ(Value("b1.06"), "40.00");
    EXPECT_EQ(Value("b1.07"), "40.00");
    EXPECT_EQ(Shown("b1.06"), "40.00 Hz");
    EXPECT_EQ(Shown("b1.07"), "40.00 Hz");
    EXPECT_EQ(Value("b1.04"), "40.00");      // was 50.00
    EXPECT_EQ(Value("S3.03"), "0.00");       // already below
    EXPECT_TRUE(prompts_.messages.empty());  // nothing was sent
}

TEST_F(ParameterListTest, CascadeUsesEachDependentsOwnScaleAndUnit) {
    // b1.04 in tenths of a per cent of something else: its own coefficient and unit.
    std::vector<ParameterRecord> records = template_;
    for (ParameterRecord& r : records)
        if (r.code == "b1.04") {
            r.coefficient = 10;
            r.unit = "rpm";
            r.currentValue = "50.0";
        }
    ASSERT_TRUE(user_->DropTable(kTable).ok());
    test::FillStationTable(*user_, kTable, records);
    GoOnLine();
    Sim("set b1.06 5000");

    Show(kB1, "b1.06");
    ParameterEdit edit = Begin("b1.06");
    ASSERT_TRUE(edit.online);
    FinishNumeric(edit, "40.00");
    EXPECT_EQ(SimRegister("b1.06"), 4000);
    EXPECT_EQ(Value("b1.04"), "40.0");
    EXPECT_EQ(Shown("b1.04"), "40.0 rpm");
    EXPECT_EQ(SimRegister("b1.04"), 400);  // not 4000
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ParameterListTest, OnLineNumericEditReadsWritesAndStores) {
    GoOnLine();
    Sim("set b1.07 1000");  // the converter has 10.00, the table 0.00
    Show(kB1, "b1.07");
    ParameterEdit edit = Begin("b1.07");
    ASSERT_TRUE(edit.online);
    // The converter's value is stored and shown before the dialog opens (and stays on Cancel).
    EXPECT_EQ(edit.value, "10.00");
    EXPECT_EQ(Value("b1.07"), "10.00");
    EXPECT_EQ(Shown("b1.07"), "10.00 Hz");
    EXPECT_EQ(edit.shown, "10.00 Hz");  // the value in force, which the result is compared with

    FinishNumeric(edit, "20.00");
    EXPECT_EQ(SimRegister("b1.07"), 2000);
    EXPECT_EQ(Value("b1.07"), "20.00");
    EXPECT_EQ(Shown("b1.07"), "20.00 Hz");
    // Raising the lower limit raises the skip frequencies below it, on the converter too.
    EXPECT_EQ(Value("S3.03"), "20.00");
    EXPECT_EQ(SimRegister("S3.03"), 2000);
    EXPECT_EQ(Value("b1.04"), "50.00");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ParameterListTest, FailedWriteStoresNothingAndRunsNoCascade) {
    SetValue("b1.07", "45.00");
    GoOnLine();
    Sim("set b1.06 5000");
    Sim("set b1.07 4500");
    Show(kB1, "b1.06");
    ParameterEdit edit = Begin("b1.06");
    ASSERT_TRUE(edit.online);
    Sim("fault truncate 1");  // every answer from now on comes half
    FinishNumeric(edit, "40.00");
    EXPECT_EQ(prompts_.messages, std::vector<int>{kMsgTransmissionError});
    EXPECT_EQ(Value("b1.06"), "50.00");
    EXPECT_EQ(Shown("b1.06"), "50.00 Hz");
    EXPECT_EQ(Value("b1.07"), "45.00");
    EXPECT_EQ(SimRegister("b1.07"), 4500);
    EXPECT_TRUE(NetworkConnected);  // given back after the failed exchange
}

// The answer to a dependent's write can be spoilt although the converter took the value, or the
// converter can keep its old one: the dependent's register is then read once and the table
// stores what the converter holds; only when that read fails too does the table keep its value,
// and the dependent is named as unconfirmed. Either way the operator is told.
TEST_F(ParameterListTest, ADependentWhoseWriteIsNotConfirmedIsReadBack) {
    struct Case {
        const char* what;
        std::vector<std::string> simOptions;
        std::vector<std::string> faults;  // set after b1.06's dialog opened
        const char* b104;                 // b1.04 in the table afterwards
        int b104Register;                 // and in the converter
        const char* b107;                 // b1.07 in the table (the converter took 40.00)
        std::size_t messages;             // message 23 boxes
        const char* named;                // in the one error box; nullptr: none
    } cases[] = {
        // Answers: b1.06 written, b1.04's write cut short, b1.04 read, b1.07's write cut
        // short, b1.07 read.
        {"answers cut short", {}, {"fault truncate 2"}, "40.00", 4000, "40.00", 2, nullptr},
        {"a converter keeping its value",
         {"--stuck", "b1.04"},
         {"fault truncate 2"},
         "50.00",
         5000,
         "40.00",
         2,
         "kept another value, which the table now holds:\nb1.04: 50.00"},
        // Answers: b1.06 written, b1.04's write lost, its read cut short, b1.07's write lost,
        // the line's check (a read went unanswered), b1.07's read lost as well.
        {"the read-back failing too",
         {},
         {"fault drop 2", "fault truncate 3"},
         "50.00",
         4000,
         "45.00",
         4,
         "did not confirm their new values, so the table keeps their old ones:\nb1.04\nb1.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (sim_) SerialPort().Close();
        SetValue("b1.04", "50.00");
        SetValue("b1.06", "50.00");
        SetValue("b1.07", "45.00");
        prompts_.messages.clear();
        prompts_.errors.clear();
        GoOnLine(c.simOptions);
        Sim("set b1.04 5000");
        Sim("set b1.06 5000");
        Sim("set b1.07 4500");
        Show(kB1, "b1.06");
        ParameterEdit edit = Begin("b1.06");
        ASSERT_TRUE(edit.online);
        for (const std::string& fault : c.faults)
            Sim(fault);
        FinishNumeric(edit, "40.00");
        EXPECT_EQ(SimRegister("b1.06"), 4000);
        EXPECT_EQ(Value("b1.06"), "40.00");
        EXPECT_EQ(Value("b1.04"), c.b104);
        EXPECT_EQ(Shown("b1.04"), std::string(c.b104) + " Hz");
        EXPECT_EQ(SimRegister("b1.04"), c.b104Register);
        // b1.07's write was not confirmed either, but the converter took it and, unless its
        // read fails too, says so.
        EXPECT_EQ(SimRegister("b1.07"), 4000);
        EXPECT_EQ(Value("b1.07"), c.b107);
        EXPECT_EQ(prompts_.messages, std::vector<int>(c.messages, kMsgTransmissionError));
        if (!c.named) {
            EXPECT_TRUE(prompts_.errors.empty());
            continue;
        }
        ASSERT_EQ(prompts_.errors.size(), 1u);
        EXPECT_NE(prompts_.errors[0].find(c.named), std::string::npos) << prompts_.errors[0];
        if (std::string(c.b107) == "40.00") {
            EXPECT_EQ(prompts_.errors[0].find("b1.07"), std::string::npos) << prompts_.errors[0];
        }
    }
}

// The online check gave up on the station and closed the line while an edit dialog was open:
// the OK's write fails, and the page must not show the closed port as connected again.
TEST_F(ParameterListTest, AWriteAfterTheLineWasDroppedLeavesItDisconnected) {
    GoOnLine();
    Show(kB1, "b1.07");
    ParameterEdit edit = Begin("b1.07");
    ASSERT_TRUE(edit.online);
    DropConnection();
    FinishNumeric(edit, "40.00");
    EXPECT_EQ(prompts_.messages, std::vector<int>{kMsgTransmissionError});
    EXPECT_FALSE(NetworkConnected);
    EXPECT_FALSE(SerialPort::IsOpen());
}

TEST_F(ParameterListTest, FailedReadOpensWithTheStoredValue) {
    GoOnLine();
    Sim("set b1.07 1000");
    Sim("fault truncate 1");
    Show(kB1, "b1.07");
    ParameterEdit edit = Begin("b1.07");
    EXPECT_EQ(prompts_.messages, std::vector<int>{kMsgTransmissionError});
    EXPECT_EQ(edit.value, "0.00");
    EXPECT_EQ(Value("b1.07"), "0.00");
    EXPECT_EQ(Shown("b1.07"), "0.00 Hz");
}

TEST_F(ParameterListTest, OnLineOptionEdit) {
    GoOnLine();
    Sim("set b0.30 3");
    Show(0, "b0.30");
    ParameterEdit edit = Begin("b0.30");
    ASSERT_EQ(edit.kind, ParameterEdit::Kind::Option);
    EXPECT_EQ(edit.value, "3");
    EXPECT_EQ(Value("b0.30"), "3");
    EXPECT_EQ(Shown("b0.30"), "Output voltage");
    FinishOption(edit, 5, "Output power");
    EXPECT_EQ(SimRegister("b0.30"), 5);
    EXPECT_EQ(Value("b0.30"), "5");
    EXPECT_EQ(Shown("b0.30"), "Output power");

    // An index the list does not know is shown as "---" and not stored.
    Sim("set b0.30 9");
    edit = Begin("b0.30");
    EXPECT_EQ(Shown("b0.30"), "---");
    EXPECT_EQ(Value("b0.30"), "5");
    EXPECT_EQ(edit.value, "9");
    // OK with nothing chosen sends and stores nothing.
    FinishOption(edit, -1, "");
    EXPECT_EQ(SimRegister("b0.30"), 9);
    EXPECT_EQ(Value("b0.30"), "5");

    // The three-digit codes hold the option's own number, shown as it is.
    Show(kE2, "E2.35");
    Sim("set E2.35 120");
    edit = Begin("E2.35");
    EXPECT_EQ(edit.value, "120");
    EXPECT_EQ(Value("E2.35"), "120");
    EXPECT_EQ(Shown("E2.35"), "120");
    FinishOption(edit, 11, "011");
    EXPECT_EQ(SimRegister("E2.35"), 11);
    EXPECT_EQ(Value("E2.35"), "011");
    EXPECT_TRUE(prompts_.messages.empty());
}

// The row showed the table's value until the edit read the converter's: choosing what was shown
// before that read is a change for the converter, and is written and stored.
TEST_F(ParameterListTest, OnLineChoiceIsComparedWithTheConvertersValue) {
    GoOnLine();
    Show(0, "b0.30");
    const std::string tableShown = Shown("b0.30");  // option 0, Output frequency
    ASSERT_EQ(Value("b0.30"), "0");
    Sim("set b0.30 3");
    ParameterEdit edit = Begin("b0.30");
    ASSERT_EQ(Shown("b0.30"), "Output voltage");
    FinishOption(edit, 0, tableShown);
    EXPECT_EQ(SimRegister("b0.30"), 0);
    EXPECT_EQ(Value("b0.30"), "0");
    EXPECT_EQ(Shown("b0.30"), tableShown);

    // Confirming the converter's own value changes nothing.
    Sim("set b0.30 3");
    edit = Begin("b0.30");
    Sim("set b0.30 4");  // would show a write that should not happen
    FinishOption(edit, 3, "Output voltage");
    EXPECT_EQ(SimRegister("b0.30"), 4);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ParameterListTest, OffLineOptionEdit) {
    Show(0, "b0.31");
    ParameterEdit edit = Begin("b0.31");
    ASSERT_EQ(edit.kind, ParameterEdit::Kind::Option);
    EXPECT_EQ(edit.value, "1");
    const std::string shown = Shown("b0.31");
    FinishOption(edit, 1, shown);  // the option already shown: nothing changes
    EXPECT_EQ(Value("b0.31"), "1");
    FinishOption(edit, -1, "");
    EXPECT_EQ(Value("b0.31"), "1");
    FinishOption(edit, 4, "Analogue input AIV");
    EXPECT_EQ(Value("b0.31"), "4");
    EXPECT_EQ(Shown("b0.31"), "Analogue input AIV");
}

TEST_F(ParameterListTest, FirmwareCheckRefusesAParameterTheConverterLacks) {
    // The versions differ in b0.22; the station's table holds it, the converter's firmware not.
    ParameterRecord b022 = template_[0];
    b022.code = "b0.22";
    ASSERT_TRUE(InsertParameterRecord(*user_, kTable, b022).ok());
    station_.versions.converterVersion = "01V05";
    page_->SetStation(station_);
    NetworkConnected = true;
    VersionsDiffer = true;
    StationVersionOlder = true;
    Show(0, "b0.22");
    ParameterEdit edit = Begin("b0.22");
    EXPECT_EQ(edit.kind, ParameterEdit::Kind::None);
    EXPECT_EQ(prompts_.errors, std::vector<std::string>{
                                   "The firmware version of the connected device did not support "
                                   "this parameter."});
    edit = Begin("b0.20");
    EXPECT_NE(edit.kind, ParameterEdit::Kind::None);
    EXPECT_FALSE(edit.online);  // the station itself is not on line
}

TEST_F(ParameterListTest, FaultRecordRefresh) {
    GoOnLine();
    Sim("set E4.20 12");
    Sim("set E4.21 7");
    Sim("set E4.22 3");
    Show(kE4, "E4.20");
    ASSERT_TRUE(page_->RefreshFaultRecord().ok());
    EXPECT_EQ(Value("E4.20"), "12");
    EXPECT_EQ(Value("E4.21"), "7");
    EXPECT_EQ(Value("E4.22"), "3");
    EXPECT_EQ(Shown("E4.20"), "12 ");  // reloaded
    // The record read is kept for the commissioning report, with its time.
    const std::vector<SnapshotValue> record = {{"E4.20", "12"}, {"E4.21", "7"}, {"E4.22", "3"}};
    Result<std::vector<Snapshot>> kept = Snapshots(*user_, kTable);
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->back().kind, SnapshotKind::FaultRecord);
    EXPECT_EQ(kept->back().values, record);

    // An answer of other than 11 bytes stores nothing.
    Sim("set E4.20 40");
    Sim("fault truncate 1");
    ASSERT_TRUE(page_->RefreshFaultRecord().ok());
    EXPECT_EQ(prompts_.messages, std::vector<int>{kMsgTransmissionError});
    EXPECT_EQ(Value("E4.20"), "12");
    kept = Snapshots(*user_, kTable);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->size(), 1u);
    EXPECT_TRUE(NetworkConnected);
}

TEST_F(ParameterListTest, TerminalValuesFromTheConverterOrTheTable) {
    // Off line: the table's values.
    Result<TerminalValues> values = ReadTerminalValues(station_);
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(*values, (TerminalValues{1, 2, 7, 12, 13}));

    GoOnLine();
    const char* codes[] = {"E0.01", "E0.02", "E0.03", "E0.04", "E0.05"};
    const int onConverter[] = {3, 5, 0, 3, 7};
    for (int k = 0; k < 5; ++k)
        Sim(std::string("set ") + codes[k] + " " + std::to_string(onConverter[k]));
    values = ReadTerminalValues(station_);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(*values, (TerminalValues{3, 5, 0, 3, 7}));

    // A failed read falls back on the table, not on whatever the answer held.
    Sim("fault truncate 1");
    values = ReadTerminalValues(station_);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(*values, (TerminalValues{1, 2, 7, 12, 13}));
    EXPECT_EQ(prompts_.messages, std::vector<int>{kMsgTransmissionError});
}

TEST_F(ParameterListTest, ButtonsAndNotifications) {
    struct Case {
        bool network, online, running;
        int tab;
        bool faultRecord, groupTransfer;
    };
    const Case cases[] = {
        {true, true, false, kE4, true, true},    {true, true, false, kE4 - 1, false, true},
        {true, true, true, kE4, true, false},    {false, true, false, kE4, false, false},
        {true, false, false, kE4, false, false}, {true, true, false, 11, false, true},
    };
    for (const Case& c : cases) {
        NetworkConnected = c.network;
        StationOnline = c.online;
        ConverterRunning = c.running;
        PageButtons b = PageButtonStates(c.tab);
        EXPECT_EQ(b.faultRecord, c.faultRecord) << c.network << c.online << c.running << c.tab;
        EXPECT_EQ(b.groupTransfer, c.groupTransfer) << c.network << c.online << c.running;
    }

    // A changed selection waits while the root is selected.
    StationSelectionChanged = true;
    PageWork w = TakePageNotifications(false);
    EXPECT_FALSE(w.buildTabs || w.loadRows);
    EXPECT_TRUE(StationSelectionChanged);
    w = TakePageNotifications(true);
    EXPECT_TRUE(w.buildTabs && w.loadRows);
    EXPECT_FALSE(StationSelectionChanged);
    UploadFinished = true;
    w = TakePageNotifications(false);
    EXPECT_TRUE(w.loadRows && !w.buildTabs);
    EXPECT_FALSE(UploadFinished);
    ParameterPageShown = true;
    EXPECT_TRUE(TakePageNotifications(true).loadRows);
    EXPECT_FALSE(TakePageNotifications(true).loadRows);
}

}  // namespace
}  // namespace velmora
