// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots of a station's values: kept whole with awkward texts, at most kSnapshotsKept per
// station, gone with their station, and never half written when the program is killed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <thread>

#include "stations/station_db_fixture.h"
#include "stations/station_snapshots.h"
#include "support/station_table.h"

namespace velmora {
namespace {

class SnapshotTest : public test::StationDbTest {
  protected:
    std::vector<Snapshot> Of(const std::string& table) {
        Result<std::vector<Snapshot>> all = Snapshots(*user_, table);
        EXPECT_TRUE(all.ok()) << all.error();
        return all.ok() ? *all : std::vector<Snapshot>{};
    }
    static Snapshot Numbered(const std::string& table, int n, std::size_t values = 1) {
        Snapshot s;
        s.station = table;
        s.taken = Format("2026-12-13 10:%02d:%02d", n / 60, n % 60);
        s.kind = SnapshotKind::Upload;
        for (std::size_t k = 0; k < values; ++k)
            s.values.push_back({Format("b0.%02zu", k), std::to_string(n)});
        return s;
    }
};

TEST_F(SnapshotTest, KeepsValuesAndDownloadChecksAsTheyWere) {
    // No table yet: no snapshots.
    EXPECT_TRUE(Of("Pump_01V03").empty());

    Snapshot download;
    download.station = "Pump_01V03";
    download.kind = SnapshotKind::Download;
    // Texts that could break a line-based store: line breaks, tabs, "=", backslashes.
    download.values = {{"b1.08", "50.00"},
                       {"S0.05", "a=b"},
                       {"H0.01", "two\nlines\\n"},
                       {"H0.02", "tab\there"},
                       {"H0.03", ""}};
    DownloadCheck check;
    check.written = 4;
    check.listed = 5;
    check.verifyRan = true;
    check.verifyComplete = true;
    check.mismatches = {{"b1.08", "50.00", "45.00"}, {"H0.02", "a\tb", "c\\d"}};
    download.download = check;
    VELMORA_ASSERT_OK(KeepSnapshot(*user_, download));
    VELMORA_ASSERT_OK(KeepSnapshot(*user_, Numbered("Fan_01V03", 1)));

    const std::vector<Snapshot> kept = Of("Pump_01V03");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, SnapshotKind::Download);
    EXPECT_EQ(kept[0].values, download.values);
    ASSERT_TRUE(kept[0].download);
    EXPECT_EQ(*kept[0].download, check);
    // The time is filled in when none was given.
    EXPECT_EQ(kept[0].taken.size(), 19u);
    ASSERT_NE(kept[0].ValueOf("S0.05"), nullptr);
    EXPECT_EQ(*kept[0].ValueOf("S0.05"), "a=b");
    EXPECT_EQ(kept[0].ValueOf("E4.20"), nullptr);
}

TEST_F(SnapshotTest, KeepsTheLatestPerStationAndGoesWithItsStation) {
    Add(Station("Pump", versions_[0], "three phase_4.0kW", "1"));
    Add(Station("Fan", versions_[0], "three phase_4.0kW", "2"));
    const std::string pump = "Pump_" + versions_[0], fan = "Fan_" + versions_[0];
    const int many = static_cast<int>(kSnapshotsKept) + 3;
    for (int n = 1; n <= many; ++n)
        VELMORA_ASSERT_OK(KeepSnapshot(*user_, Numbered(pump, n)));
    VELMORA_ASSERT_OK(KeepTableSnapshot(*user_, fan, SnapshotKind::Backup));

    const std::vector<Snapshot> kept = Of(pump);
    ASSERT_EQ(kept.size(), kSnapshotsKept);
    EXPECT_EQ(*kept.front().ValueOf("b0.00"), "4");  // the three oldest went
    EXPECT_EQ(*kept.back().ValueOf("b0.00"), std::to_string(many));
    // The newest of those dropped is noted, so that a report can say its period's start is gone.
    Result<std::string> dropped = SnapshotsDroppedUntil(*user_, pump);
    ASSERT_TRUE(dropped.ok()) << dropped.error();
    EXPECT_EQ(*dropped, Numbered(pump, 3).taken);
    dropped = SnapshotsDroppedUntil(*user_, fan);
    ASSERT_TRUE(dropped.ok()) << dropped.error();
    EXPECT_EQ(*dropped, "");

    // A table snapshot holds every value the table holds, in table order.
    const std::vector<Snapshot> backup = Of(fan);
    ASSERT_EQ(backup.size(), 1u);
    EXPECT_EQ(backup[0].kind, SnapshotKind::Backup);
    const std::vector<ParameterRecord> rows = test::TableRows(*user_, fan);
    ASSERT_EQ(backup[0].values.size(), rows.size());
    EXPECT_EQ(backup[0].values.front().code, rows.front().code);
    EXPECT_EQ(backup[0].values.front().value, rows.front().currentValue);

    VELMORA_ASSERT_OK(registry_->DeleteStation(pump));
    EXPECT_TRUE(Of(pump).empty());
    dropped = SnapshotsDroppedUntil(*user_, pump);
    ASSERT_TRUE(dropped.ok()) << dropped.error();
    EXPECT_EQ(*dropped, "");
    EXPECT_EQ(Of(fan).size(), 1u);
}

// On-line edits and fault-record reads go into the latest snapshot while it is one of theirs of
// the same day; a read that finds nothing new is not kept. Other looks are always kept.
TEST_F(SnapshotTest, LooksThatChangeNothingDoNotUseUpTheSnapshots) {
    using K = SnapshotKind;
    const auto at = [](K kind, const char* taken, std::vector<SnapshotValue> values) {
        Snapshot s;
        s.kind = kind;
        s.taken = taken;
        s.values = std::move(values);
        return s;
    };
    const Snapshot upload =
        at(K::Upload, "2026-12-13 09:00:00", {{"b1.08", "10.0"}, {"E4.20", "0"}});
    const struct {
        const char* name;
        std::vector<Snapshot> after;  // kept after the upload, in order
        std::size_t count;            // snapshots then held
        Snapshot latest;              // the latest of them (kind, time, values)
    } cases[] = {
        {"edits merge",
         {at(K::OnlineEdit, "2026-12-13 10:00:00", {{"b1.08", "25.5"}}),
          at(K::OnlineEdit, "2026-12-13 10:05:00", {{"b1.00", "4"}}),
          at(K::OnlineEdit, "2026-12-13 10:07:00", {{"b1.08", "30.0"}})},
         2,
         at(K::OnlineEdit, "2026-12-13 10:07:00", {{"b1.08", "30.0"}, {"b1.00", "4"}})},
        {"an edit of another day is a snapshot of its own",
         {at(K::OnlineEdit, "2026-12-12 18:00:00", {{"b1.08", "25.5"}}),
          at(K::OnlineEdit, "2026-12-13 10:00:00", {{"b1.00", "4"}})},
         3,
         at(K::OnlineEdit, "2026-12-13 10:00:00", {{"b1.00", "4"}})},
        {"an edit after another look starts a new snapshot",
         {at(K::OnlineEdit, "2026-12-13 10:00:00", {{"b1.08", "25.5"}}),
          at(K::FaultRecord, "2026-12-13 10:01:00", {{"E4.20", "21"}}),
          at(K::OnlineEdit, "2026-12-13 10:02:00", {{"b1.08", "30.0"}})},
         4,
         at(K::OnlineEdit, "2026-12-13 10:02:00", {{"b1.08", "30.0"}})},
        {"fault records merge",
         {at(K::FaultRecord, "2026-12-13 10:00:00", {{"E4.20", "21"}}),
          at(K::FaultRecord, "2026-12-13 11:00:00", {{"E4.20", "7"}})},
         2,
         at(K::FaultRecord, "2026-12-13 11:00:00", {{"E4.20", "7"}})},
        {"a read finding the latest values adds nothing",
         {at(K::Read, "2026-12-13 10:00:00", {{"b1.08", "10.0"}, {"E4.20", "0"}}),
          at(K::Read, "2026-12-13 10:05:00", {{"b1.08", "10.0"}})},
         1,
         upload},
        {"a read finding a changed value is kept",
         {at(K::Read, "2026-12-13 10:00:00", {{"b1.08", "30.0"}, {"E4.20", "0"}})},
         2,
         at(K::Read, "2026-12-13 10:00:00", {{"b1.08", "30.0"}, {"E4.20", "0"}})},
        {"uploads are always kept",
         {at(K::Upload, "2026-12-13 10:00:00", {{"b1.08", "10.0"}, {"E4.20", "0"}})},
         2,
         at(K::Upload, "2026-12-13 10:00:00", {{"b1.08", "10.0"}, {"E4.20", "0"}})},
    };
    int station = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = Format("Station%d_01V03", ++station);
        Snapshot first = upload;
        first.station = table;
        VELMORA_ASSERT_OK(KeepSnapshot(*user_, first));
        for (Snapshot s : c.after) {
            s.station = table;
            VELMORA_ASSERT_OK(KeepSnapshot(*user_, s));
        }
        const std::vector<Snapshot> kept = Of(table);
        ASSERT_EQ(kept.size(), c.count);
        EXPECT_EQ(kept.back().kind, c.latest.kind);
        EXPECT_EQ(kept.back().taken, c.latest.taken);
        EXPECT_EQ(kept.back().values, c.latest.values);
    }
}

// A program killed while it writes snapshots leaves each one whole or absent, and the store
// opens and takes new ones.
TEST_F(SnapshotTest, AKilledWriterLeavesOnlyWholeSnapshots) {
    constexpr std::size_t kValues = 300;
    const std::string path = AppState::Get().Paths().userDb;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Result<Database> db = Database::Open(path, DatabaseKind::User);
        if (!db) _exit(2);
        for (int n = 0;; ++n)
            if (!KeepSnapshot(*db, Numbered("Pump_01V03", n % 3600, kValues)).ok()) _exit(3);
    }
    // Let it write for a while, then kill it wherever it is.
    for (int waited = 0; waited < 100 && Of("Pump_01V03").size() < 5; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(37));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);

    user_.reset();
    Result<Database> reopened = Database::Open(path, DatabaseKind::User);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    Result<std::vector<Snapshot>> kept = Snapshots(*reopened, "Pump_01V03");
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_GE(kept->size(), 1u);
    EXPECT_LE(kept->size(), kSnapshotsKept);
    for (const Snapshot& s : *kept) {
        ASSERT_EQ(s.values.size(), kValues) << s.taken;
        EXPECT_EQ(s.values.back().value, s.values.front().value) << s.taken;
    }
    VELMORA_ASSERT_OK(KeepSnapshot(*reopened, Numbered("Pump_01V03", 1, kValues)));
}

}  // namespace
}  // namespace velmora
