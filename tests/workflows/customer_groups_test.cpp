// SPDX-License-Identifier: GPL-3.0-or-later
// Customer function groups: creating, refusing and deleting group columns of a station table.
#include <gtest/gtest.h>

#include "pages/station_fixture.h"
#include "workflows/customer_groups.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

// Each helper works on the fixture's station table kTable through user_, so the tests read the
// same store the workflow functions write.
class CustomerGroupsTest : public test::StationFixture {
  protected:
    // An empty members vector is passed to CreateGroup as it is; the name tests use it to create
    // columns without ticking any row.
    Result<GroupCreation> Create(const std::string& name, std::vector<bool> members = {}) {
        return CreateGroup(*user_, kTable, name, members);
    }
    // On a failed read the result is {"?"}, so any comparison with an expected list also fails,
    // besides the EXPECT here.
    std::vector<std::string> Groups() {
        Result<std::vector<std::string>> groups = GroupColumns(*user_, kTable);
        EXPECT_TRUE(groups.ok()) << groups.error();
        return groups.ok() ? *groups : std::vector<std::string>{"?"};
    }
    // The codes come back in the table's row order, which lets a test compare the order before and
    // after a column is dropped.
    std::vector<std::string> Codes() {
        Result<std::vector<ParameterRecord>> records = ReadParameterTable(*user_, kTable);
        std::vector<std::string> codes;
        for (const ParameterRecord& r : *records)
            codes.push_back(r.code);
        return codes;
    }
};

// A new group becomes one Long column appended after the existing ones, holding 1 in member rows
// and 0 in all others.
TEST_F(CustomerGroupsTest, CreateAddsALongColumnWithItsValues) {
    EXPECT_TRUE(Groups().empty());
    // The rows of b0.01 and b0.02 checked.
    std::vector<bool> members(template_.size(), false);
    for (std::size_t k = 0; k < template_.size(); ++k)
        members[k] = template_[k].code == "b0.01" || template_[k].code == "b0.02";
    Result<GroupCreation> created = Create("A", members);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(*created, GroupCreation::Created);
    EXPECT_EQ(Groups(), std::vector<std::string>{"A"});

    Result<std::vector<Column>> columns = user_->Columns(kTable);
    ASSERT_TRUE(columns.ok());
    EXPECT_EQ(columns->back().type, ColumnType::Long);
    Result<TableData> data = user_->ReadTable(kTable);
    ASSERT_TRUE(data.ok());
    // ColumnIndex gives each column's position within every row's cells, so one lookup per column
    // serves all rows.
    const int a = data->ColumnIndex("A");
    const int code = data->ColumnIndex("Code");
    int ones = 0;
    for (const Row& row : data->rows) {
        const Cell& cell = row.cells[static_cast<std::size_t>(a)];
        // Every cell of the new column must be an integer, so rows that are not members hold 0
        // rather than an empty cell.
        ASSERT_EQ(cell.kind, Cell::Kind::Integer);
        const std::string& c = row.cells[static_cast<std::size_t>(code)].text;
        EXPECT_EQ(cell.integer, c == "b0.01" || c == "b0.02" ? 1 : 0) << c;
        ones += static_cast<int>(cell.integer);
    }
    // Two ones means exactly the two ticked rows became members and no others.
    EXPECT_EQ(ones, 2);
}

TEST_F(CustomerGroupsTest, OccupiedAndRefusedNames) {
    // "A" exists before the cases run, so the "A" case meets an existing group and "a" meets a
    // twin that differs only in letter case.
    ASSERT_TRUE(Create("A").ok());
    struct Case {
        const char* name;
        bool error;             // refused before anything is asked of the store
        GroupCreation outcome;  // otherwise
    };
    const Case cases[] = {
        {"E0", false, GroupCreation::NameOccupied},  // a parameter group
        {"H0", false, GroupCreation::NameOccupied},
        {"A", false, GroupCreation::NameOccupied},  // an existing group
        {"e0", false, GroupCreation::Created},      // exact comparison
        {"S1", false, GroupCreation::NameOccupied},
        {"", true, GroupCreation::Created},
        {"ABCD", true, GroupCreation::Created},  // at most three characters
        {"a]b", true, GroupCreation::Created},   // never a broken name into SQL
        {"a", true, GroupCreation::Created},     // the store refuses a twin of "A"
        {" x", true, GroupCreation::Created},    // read back from " x Group" as ""
        {"a b", true, GroupCreation::Created},   // read back as "a"
    };
    for (const Case& c : cases) {
        Result<GroupCreation> r = Create(c.name);
        // For a refused name only the failure is checked; the outcome field of that case is not
        // read.
        if (c.error) {
            EXPECT_FALSE(r.ok()) << c.name;
        } else {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
            EXPECT_EQ(*r, c.outcome) << c.name;
        }
    }
    // Refused names leave the table as it was.
    EXPECT_EQ(Groups(), (std::vector<std::string>{"A", "e0"}));
}

TEST_F(CustomerGroupsTest, DeleteKeepsTheRowOrderAndTheOtherGroups) {
    std::vector<bool> members(template_.size(), false);
    members[0] = true;
    // A and B share the same membership: row 0 only.
    ASSERT_TRUE(Create("A", members).ok());
    ASSERT_TRUE(Create("B", members).ok());
    const std::vector<std::string> before = Codes();

    Status deleted = DeleteGroup(*user_, kTable, "A");
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    EXPECT_EQ(Groups(), std::vector<std::string>{"B"});
    EXPECT_EQ(Codes(), before);
    Result<std::vector<ParameterRecord>> records = ReadParameterTable(*user_, kTable);
    ASSERT_TRUE(records.ok());
    // With A gone, groups.at(0) is B's column: row 0 still reads as a member and row 1 does not,
    // so B's values survived the removal of A.
    EXPECT_TRUE(IsGroupMember((*records)[0].groups.at(0).second));
    EXPECT_FALSE(IsGroupMember((*records)[1].groups.at(0).second));

    // Only group columns can go.
    EXPECT_FALSE(DeleteGroup(*user_, kTable, "Unit").ok());
    // A was already deleted, so a second delete of it is refused too.
    EXPECT_FALSE(DeleteGroup(*user_, kTable, "A").ok());
    EXPECT_EQ(Codes(), before);
}

TEST_F(CustomerGroupsTest, GroupDownloadSendsOnlyTheGroupsRows) {
    // Group A holds b1.08 and b1.09; b1.10 is changed in the table too but is no member.
    std::vector<bool> members(template_.size(), false);
    for (std::size_t k = 0; k < template_.size(); ++k)
        members[k] = template_[k].code == "b1.08" || template_[k].code == "b1.09";
    ASSERT_TRUE(Create("A", members).ok());
    SetValue("b1.08", "12.0");
    SetValue("b1.09", "13.0");
    SetValue("b1.10", "14.0");
    GoOnLine();
    // b1.10's register is read once the line is up and before the transfer, so later it can be
    // shown to be unchanged.
    const int before = SimRegister("b1.10");

    TransferSettings settings;
    // upload false makes this a download; groupScope with groupColumn "A" limits the list to rows
    // whose A cell marks membership.
    settings.upload = false;
    settings.groupScope = true;
    settings.groupColumn = "A";
    settings.table = kTable;
    settings.address = 1;
    Result<std::vector<TransferEntry>> entries = BuildTransferList(*user_, *factory_, settings);
    ASSERT_TRUE(entries.ok()) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    std::vector<std::string> sent;
    TransferControl control;
    control.progress = [&](const TransferProgress& p) {
        // Verification reads are left out, so sent lists each written code once, in the order it
        // was sent.
        if (!p.verifying) sent.push_back(p.code);
    };
    TransferResults results = RunTransfer(*entries, settings, control);
    EXPECT_EQ(sent, (std::vector<std::string>{"b1.08", "b1.09"}));
    EXPECT_EQ(results.failed, 0u);
    // The register holds ten times the table value here: 12.0 arrives as 120.
    EXPECT_EQ(SimRegister("b1.08"), 120);
    EXPECT_EQ(SimRegister("b1.09"), 130);
    EXPECT_EQ(SimRegister("b1.10"), before);
}

// The list text adds " Group" after the name; a text without that suffix is returned as it is. A
// value counts as membership for "1" and " 1", but not for "0", "2", "NULL" or an empty string.
TEST(CustomerGroups, ListItemsAndMembership) {
    EXPECT_EQ(GroupListItem("A"), "A Group");
    EXPECT_EQ(GroupNameOfItem("A Group"), "A");
    EXPECT_EQ(GroupNameOfItem("xyz"), "xyz");
    const std::pair<const char*, bool> values[] = {{"1", true}, {"0", false}, {"NULL", false},
                                                   {"", false}, {"2", false}, {" 1", true}};
    for (const auto& [value, member] : values)
        EXPECT_EQ(IsGroupMember(value), member) << value;
}

}  // namespace
}  // namespace velmora
