// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter files of the User Database: the list with the using station, deletion of an
// unused file, and the row selected afterwards.
#include "filetools/file_manage.h"

#include <gtest/gtest.h>

#include "data/parameter_table.h"
#include "stations/station_db_fixture.h"
#include "support/station_table.h"

namespace velmora {
namespace {

class FileManageTest : public test::StationDbTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StationDbTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(Add(Station("Pump", "01V03")));
        ParameterRecord r;
        r.code = "b0.00";
        test::FillStationTable(*user_, "Spare_01V03", {r});
        test::FillStationTable(*user_, "Spare_02V01", {r});
    }

    std::vector<std::string> Listed() {
        Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(*user_);
        EXPECT_TRUE(files.ok()) << files.error();
        std::vector<std::string> rows;
        if (files.ok())
            for (const ParameterFileEntry& f : *files)
                rows.push_back(f.name + "|" + f.version + "|" + f.station);
        return rows;
    }
};

TEST_F(FileManageTest, ListsEveryFileWithTheStationUsingIt) {
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"Pump|01V03|Pump", "Spare|01V03|-", "Spare|02V01|-"}));
    Result<std::vector<ParameterFileEntry>> files = ListParameterFiles(*user_);
    ASSERT_TRUE(files.ok());
    EXPECT_TRUE((*files)[0].InUse());
    EXPECT_FALSE((*files)[1].InUse());
    EXPECT_EQ((*files)[1].table, "Spare_01V03");
}

TEST_F(FileManageTest, DeletesOnlyAnUnusedFile) {
    struct Case {
        const char* table;
        const char* refusal;  // nullptr: deleted
    };
    const Case cases[] = {
        {"Pump_01V03", "is used by the station \"Pump\""},
        {"pump_01V03", "There is no parameter file \"pump_01V03\""},  // the store would match
        {"Gone_01V03", "There is no parameter file"},
        {"NodeTable", "is not the name of a parameter file"},
        {"Spare_01V03", nullptr},
    };
    for (const Case& c : cases) {
        Status deleted = DeleteParameterFile(*user_, c.table);
        if (!c.refusal) {
            EXPECT_TRUE(deleted.ok()) << c.table << ": " << deleted.error();
            continue;
        }
        ASSERT_FALSE(deleted.ok()) << c.table;
        EXPECT_NE(deleted.error().find(c.refusal), std::string::npos) << deleted.error();
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Pump|01V03|Pump", "Spare|02V01|-"}));
    EXPECT_EQ(test::TableRows(*user_, "Pump_01V03").size(),
              test::TableRows(*default_, "01V03").size());
}

TEST_F(FileManageTest, ARefusalOfTheStoreIsReportedAndTheFileStays) {
    // Another connection holds the write lock until it ends.
    Result<Database> other = Database::Open(user_->path(), DatabaseKind::User);
    ASSERT_TRUE(other.ok()) << other.error();
    {
        Result<Transaction> holding = Transaction::Begin(*other);
        ASSERT_TRUE(holding.ok());
        ASSERT_TRUE(other->InsertRow(kNodeTable, {{"Node", Cell::Text("x")}}).ok());
        Status deleted = DeleteParameterFile(*user_, "Spare_01V03");
        ASSERT_FALSE(deleted.ok());
        EXPECT_NE(deleted.error().find("Spare_01V03"), std::string::npos) << deleted.error();
    }
    EXPECT_EQ(Listed().size(), 3u);
}

TEST(FileManage, SelectionAfterADeletion) {
    struct Case {
        std::size_t deleted, rowsBefore;
        std::optional<std::size_t> selected;
    };
    const Case cases[] = {
        {4, 5, 3},             // the last row: the new last row
        {2, 5, 2},             // a middle row: the row that moved into its place
        {0, 5, 0},             // the first row
        {1, 2, 0},             // the last of two
        {0, 1, std::nullopt},  // the only row: nothing is left to select
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowAfterDeletion(c.deleted, c.rowsBefore), c.selected)
            << c.deleted << " of " << c.rowsBefore;
}

TEST(FileManage, StationColumnNarrowsFromTheSeventeenthRow) {
    EXPECT_FALSE(StationColumnNarrowed(16));
    EXPECT_TRUE(StationColumnNarrowed(17));
}

}  // namespace
}  // namespace velmora
