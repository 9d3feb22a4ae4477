// SPDX-License-Identifier: GPL-3.0-or-later
// Uploads with block reads against the simulator: the same table as single reads for every
// firmware version of the factory data, the fallback when the converter refuses or limits block
// reads (remembered per station), spoilt answers, and a group read without its neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include "base/text.h"
#include "comm/serial_port.h"
#include "data/param_value.h"
#include "data/parameter_table.h"
#include "data/value_text.h"
#include "support/line_fixture.h"
#include "support/station_table.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

constexpr int kAddress = 3;
constexpr std::size_t kParameters = 300;

class BlockReadTest : public test::LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        ForgetBlockRefusals();  // what another test's stations refused is no concern here
    }

    void Start(const std::string& version, std::vector<std::string> extra = {},
               int answerWaitMs = test::kAnswerWaitMs) {
        sim_.reset();
        SerialPort().Close();
        std::vector<std::string> args = {
            "--baud", "38400", "--address", std::to_string(kAddress), "--version", version};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = StartSim(args);
        ASSERT_TRUE(sim_);
        OpenLine(*sim_, 38400, 0, answerWaitMs);
    }

    // A station table of 300 rows: the factory template of the version, then its first rows
    // again (as a parameter file holding a code twice may). `edit` may change each row.
    void MakeTable(const std::string& table, const std::string& version,
                   const std::function<void(ParameterRecord&)>& edit = {}) {
        Result<std::vector<ParameterRecord>> rows = ReadParameterTable(*default_, version);
        ASSERT_TRUE(rows.ok()) << rows.error();
        std::vector<ParameterRecord> records;
        for (std::size_t i = 0; i < kParameters; ++i) {
            records.push_back((*rows)[i % rows->size()]);
            if (edit) edit(records.back());
        }
        Result<bool> exists = user_->HasTable(table);
        ASSERT_TRUE(exists.ok()) << exists.error();
        if (*exists) {
            ASSERT_TRUE(user_->DropTable(table).ok());
        }
        test::FillStationTable(*user_, table, records);
    }

    // Every parameter register of the simulator gets a value of its own across the whole
    // 16-bit range, bit 15 included (negative for the signed codes).
    void SpreadSimValues(const std::string& table) {
        std::set<std::string> seen;
        unsigned k = 0;
        for (const ParameterRecord& r : test::TableRows(*user_, table)) {
            if (!seen.insert(r.code).second) continue;
            const unsigned value = (k++ * 7919u + 13u) % 65536u;
            test::Control(*sim_, "set " + r.code + " " + std::to_string(value));
        }
    }

    TransferResults Upload(const std::string& table, bool blocks, const std::string& group = "") {
        TransferSettings s;
        s.upload = true;
        s.table = table;
        s.address = kAddress;
        s.groupScope = !group.empty();
        s.groupColumn = group;
        s.options.blockReads = blocks;
        Result<std::vector<TransferEntry>> list = BuildTransferList(*user_, *default_, s);
        EXPECT_TRUE(list.ok()) << list.error();
        if (!list.ok()) return {};
        TransferResults results;
        std::thread worker([&] { results = RunTransfer(*list, s); });
        worker.join();
        Status stored = StoreUploadedValues(*user_, *default_, s, *list, results);
        EXPECT_TRUE(stored.ok()) << stored.error();
        return results;
    }

    // A copy of the table whose Current_Value holds what the simulator holds: what an upload
    // that read everything must store.
    void MakeReference(const std::string& table, const std::string& version) {
        MakeTable(table, version, [&](ParameterRecord& r) {
            const int reg = test::SimRegister(*sim_, r.code);
            ASSERT_GE(reg, 0) << r.code;
            r.currentValue =
                RegisterToText(r.code, r.coefficient, r.attribute, static_cast<std::uint16_t>(reg));
        });
    }

    // Every cell of a table as text, row by row.
    std::vector<std::vector<std::string>> Cells(const std::string& table) {
        std::vector<std::vector<std::string>> cells;
        Result<TableData> data = user_->ReadTable(table);
        EXPECT_TRUE(data.ok()) << data.error();
        if (!data.ok()) return cells;
        for (const Row& row : data->rows) {
            std::vector<std::string> texts;
            for (const Cell& cell : row.cells)
                texts.push_back(DatabaseValueToText(cell));
            cells.push_back(std::move(texts));
        }
        return cells;
    }

    void ExpectSameCells(const std::string& a, const std::string& b) {
        const auto left = Cells(a), right = Cells(b);
        ASSERT_EQ(left.size(), right.size());
        for (std::size_t row = 0; row < left.size(); ++row) {
            ASSERT_EQ(left[row].size(), right[row].size());
            for (std::size_t c = 0; c < left[row].size(); ++c)
                EXPECT_EQ(left[row][c], right[row][c]) << "row " << row << " column " << c;
        }
    }

    std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(BlockReadTest, BlockUploadStoresExactlyWhatSingleReadsStoreForEveryVersion) {
    for (const std::string& version : versions_) {
        SCOPED_TRACE(version);
        ASSERT_NO_FATAL_FAILURE(Start(version));
        const std::string single = "Single_" + version, block = "Block_" + version;
        MakeTable(single, version);
        MakeTable(block, version);
        SpreadSimValues(single);

        TransferResults one = Upload(single, false);
        EXPECT_EQ(one.blockReads, 0u);
        EXPECT_EQ(one.transferred(), kParameters);
        TransferResults blocks = Upload(block, true);
        EXPECT_EQ(blocks.transferred(), kParameters);
        EXPECT_EQ(blocks.failed, 0u);
        EXPECT_GT(blocks.blockReads, 0u);
        EXPECT_LT(blocks.blockReads + blocks.singleReads, kParameters / 5);
        ExpectSameCells(single, block);
        // The values did change: the comparison is not between two untouched tables.
        MakeTable("Template_" + version, version);
        EXPECT_NE(Cells(block), Cells("Template_" + version));
    }
    EXPECT_TRUE(prompt_.messages().empty());
}

// A converter that refuses block reads, or limits them below the runs of the table: the upload
// falls back to single reads and stores the same table; with drops and corrupted answers no
// wrong value is stored. Refusals are remembered for the station, a limited or spoilt answer is
// no refusal.
TEST_F(BlockReadTest, RefusedOrLimitedBlockReadsFallBackToSingleReads) {
    const std::string version = versions_.back();
    ASSERT_NO_FATAL_FAILURE(Start(version));
    MakeTable("Template", version);
    SpreadSimValues("Template");
    ASSERT_NO_FATAL_FAILURE(MakeReference("Reference", version));
    const auto reference = Cells("Reference");
    const auto untouched = Cells("Template");

    struct Case {
        std::vector<std::string> options;
        const char* table;
        bool exact;  // no spoilt answers: the table must come out exactly as the reference
    } cases[] = {
        {{"--no-block-reads"}, "Refusing", true},
        {{"--max-block", "8"}, "Limited", true},
        {{"--no-block-reads", "--drop", "5"}, "RefusingDrops", false},
        {{"--max-block", "8", "--corrupt", "4"}, "LimitedCorrupt", false},
        {{"--drop", "4"}, "Drops", false},
        {{"--corrupt", "5"}, "Corrupt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each spoilt answer costs a whole answer wait: the spoilt cases wait as the program
        // does on a connected line. An answer that comes later on a loaded machine is one
        // more spoilt answer, which these cases take.
        ASSERT_NO_FATAL_FAILURE(Start(version, c.options, c.exact ? test::kAnswerWaitMs : 100));
        SpreadSimValues("Template");
        MakeTable(c.table, version);
        const std::size_t messagesBefore = prompt_.messages().size();
        TransferResults results = Upload(c.table, true);
        EXPECT_EQ(results.end, TransferEnd::Complete);
        EXPECT_EQ(prompt_.messages().size() - messagesBefore, results.failed);
        const auto cells = Cells(c.table);
        ASSERT_EQ(cells.size(), reference.size());
        if (c.exact) {
            EXPECT_EQ(results.failed, 0u);
            ExpectSameCells(c.table, "Reference");
            // Two exception answers, then single reads only (short runs may have been read in
            // blocks before), and the station remembers it.
            EXPECT_GE(results.blockReads, 2u);
            EXPECT_GT(results.singleReads, 0u);
            EXPECT_TRUE(StationRefusesBlockReads(c.table));
            EXPECT_EQ(Upload(c.table, true).blockReads, 0u);
        } else {
            EXPECT_GT(results.failed + results.singleReads, 0u);
            for (std::size_t row = 0; row < cells.size(); ++row) {
                // Current_Value keeps the table's or holds exactly the converter's.
                const std::string& value = cells[row][4];
                if (value != untouched[row][4]) {
                    EXPECT_EQ(value, reference[row][4]) << "row " << row;
                }
            }
        }
    }
    // Spoilt answers alone never made a station count as refusing.
    EXPECT_FALSE(StationRefusesBlockReads("Drops"));
    EXPECT_FALSE(StationRefusesBlockReads("Corrupt"));
}

// A station of a later version than the converter (no gap handling, as Connect and Upload or a
// mixed file may bring) holds registers the converter lacks: the blocks holding one are answered
// with an exception, but the registers the converter has still answer in blocks, so the
// station is not taken for one that refuses block reads.
TEST_F(BlockReadTest, ARegisterTheConverterLacksIsNoRefusalOfBlockReads) {
    ASSERT_NO_FATAL_FAILURE(Start(versions_.front()));
    MakeTable("Later", versions_.back());
    // Rows of the later version whose register the converter lacks.
    std::size_t lacking = 0;
    for (const ParameterRecord& r : test::TableRows(*user_, "Later"))
        lacking += test::SimRegister(*sim_, r.code) < 0 ? 1 : 0;
    ASSERT_GE(lacking, 2u) << "the versions should differ in at least two registers";

    for (int upload = 0; upload < 2; ++upload) {
        SCOPED_TRACE(upload == 0 ? "first upload" : "second upload");
        const std::size_t messagesBefore = prompt_.messages().size();
        TransferResults results = Upload("Later", true);
        EXPECT_EQ(results.end, TransferEnd::Complete);
        EXPECT_EQ(results.failed, lacking);
        EXPECT_EQ(prompt_.messages().size() - messagesBefore, lacking);
        EXPECT_EQ(results.transferred(), kParameters - lacking);
        EXPECT_FALSE(StationRefusesBlockReads("Later"));
        // The blocks without such a register stay blocks (single reads only would be at least
        // one request per parameter).
        EXPECT_GT(results.blockReads, 10u);
        EXPECT_LT(results.blockReads + results.singleReads, kParameters);
    }
}

TEST_F(BlockReadTest, AGroupUploadReadsOnlyItsMembers) {
    const std::string version = versions_.front();
    ASSERT_NO_FATAL_FAILURE(Start(version));
    MakeTable("Fan", version);
    ASSERT_TRUE(user_->AddLongColumn("Fan", "G").ok());
    // b0.04 and b0.05 side by side between b0.03 and b0.06, which are no members; b0.11 after
    // b0.10, which is none either; S0.01 alone.
    for (const char* code : {"b0.04", "b0.05", "b0.11", "S0.01"}) {
        Result<long long> row = user_->FindFirstRow("Fan", "Code", Cell::Text(code));
        ASSERT_TRUE(row.ok() && *row > 0) << code;
        ASSERT_TRUE(user_->UpdateRow("Fan", *row, {{"G", Cell::Int(1)}}).ok());
    }
    SpreadSimValues("Fan");
    const auto before = Cells("Fan");
    // The line checks a station it has not heard since opening before the first read; an echo
    // does that here, so that the counts below are the upload's own.
    ASSERT_TRUE(EchoTest(kAddress));
    const std::string statsBefore = sim_->Command("stats");

    TransferResults results = Upload("Fan", true, "G");
    EXPECT_EQ(results.transferred(), 4u);
    // One block of two registers (read twice, as the first read of every upload is), and b0.11
    // and S0.01 on their own: no neighbour is asked for.
    EXPECT_EQ(results.blockReads, 2u);
    EXPECT_EQ(results.singleReads, 2u);
    const std::string statsAfter = sim_->Command("stats");
    auto requests = [](const std::string& stats) {
        return LeadingInt(stats.substr(stats.find("requests ") + 9));
    };
    EXPECT_EQ(requests(statsAfter) - requests(statsBefore), 4);

    const auto after = Cells("Fan");
    std::size_t changed = 0;
    for (std::size_t row = 0; row < after.size(); ++row) {
        if (after[row][4] == before[row][4]) continue;
        ++changed;
        EXPECT_TRUE(after[row][1] == "b0.04" || after[row][1] == "b0.05" ||
                    after[row][1] == "b0.11" || after[row][1] == "S0.01")
            << after[row][1];
    }
    EXPECT_GE(changed, 4u);
}

}  // namespace
}  // namespace velmora
