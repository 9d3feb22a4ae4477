// SPDX-License-Identifier: GPL-3.0-or-later
// Plant backup, its check and the restore against multi-drop simulators: two lines at once,
// each file equal to its converter's registers, a converter lost half-way, a changed register
// found again, and a replacement converter made equal to its backup.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "base/files.h"
#include "base/sha256.h"
#include "data/param_value.h"
#include "filetools/parameter_file.h"
#include "plant/plant_restore.h"
#include "plant_fixture.h"
#include "stations/station_snapshots.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class PlantBackupTest : public test::PlantFixture {
  protected:
    void SetUp() override {
        PlantFixture::SetUp();
        if (HasFatalFailure()) return;
        factory_ = test::TableRows(*default_, "01V03");
        ASSERT_FALSE(factory_.empty());
    }

    // Every parameter register of converter `address` on line `line` gets a value of its own,
    // unlike the same register of every other converter, so that a file of the wrong converter
    // or a value in the wrong row shows.
    void SpreadValues(std::size_t line, int address) {
        int k = 0;
        for (const ParameterRecord& r : factory_) {
            const int value = 1000 + 3 * k++ + 20 * address + 500 * static_cast<int>(line);
            test::Control(*lines_[line], "@" + std::to_string(address) + " set " + r.code + " " +
                                             std::to_string(value));
        }
    }
    int SimValue(std::size_t line, int address, const std::string& code) {
        std::string reply = lines_[line]->Command("@" + std::to_string(address) + " get " + code);
        EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
        return reply.rfind("ok ", 0) == 0 ? std::stoi(reply.substr(3)) : -1;
    }
    // The files' values against the converter's registers, code by code.
    void ExpectFileHoldsConverter(const BackupEntry& e, std::size_t line) {
        Checked<ParameterFile> file = ReadParameterFile(backup_ + "/" + e.file);
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(file->name, e.name);
        EXPECT_EQ(file->values.size(), factory_.size());
        for (const auto& [code, value] : file->values) {
            const ParameterRecord& r = Factory(code);
            EXPECT_EQ(value,
                      RegisterToText(code, r.coefficient, r.attribute,
                                     static_cast<std::uint16_t>(SimValue(line, e.address, code))))
                << e.name << " " << code;
        }
    }
    const ParameterRecord& Factory(const std::string& code) {
        for (const ParameterRecord& r : factory_)
            if (r.code == code) return r;
        ADD_FAILURE() << code;
        return factory_.front();
    }
    std::map<std::string, BackupEntry> ByName(const std::vector<BackupEntry>& entries) {
        std::map<std::string, BackupEntry> by;
        for (const BackupEntry& e : entries)
            by[e.name] = e;
        return by;
    }
    // Every file below the backup folder, relative to it.
    std::set<std::string> FilesOfBackup() {
        std::set<std::string> files;
        for (const auto& f : fs::recursive_directory_iterator(backup_))
            if (f.is_regular_file()) files.insert(fs::relative(f.path(), backup_).string());
        return files;
    }

    std::vector<ParameterRecord> factory_;
};

TEST_F(PlantBackupTest, TwoLinesAtOnceGiveOneFilePerConverterEqualToItsRegisters) {
    ASSERT_FALSE(factory_.empty());
    for (int a = 1; a <= 3; ++a)
        SpreadValues(0, a);
    for (int a = 1; a <= 2; ++a)
        SpreadValues(1, a);

    const PlantBackupResult r = Backup();
    ASSERT_TRUE(r.manifest.ok()) << r.manifest.error();
    EXPECT_TRUE(r.complete());
    ASSERT_EQ(r.entries.size(), 5u);
    const std::string lineA = LineFolderName(lines_[0]->slavePath());
    const std::string lineB = LineFolderName(lines_[1]->slavePath());
    EXPECT_EQ(FilesOfBackup(),
              (std::set<std::string>{"manifest.json", lineA + "/A1_01V03.kvp",
                                     lineA + "/A2_01V03.kvp", lineA + "/A3_01V03.kvp",
                                     lineB + "/B1_01V03.kvp", lineB + "/B2_01V03.kvp"}));
    for (const BackupEntry& e : r.entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.result, kBackupOk);
        EXPECT_EQ(e.parameters, factory_.size());
        EXPECT_EQ(e.sha256, Sha256Hex(test::ReadBytes(backup_ + "/" + e.file)));
        ExpectFileHoldsConverter(e, e.name[0] == 'A' ? 0 : 1);
    }
    // The manifest on disk is the one returned.
    Result<std::vector<BackupEntry>> manifest =
        ManifestFromJson(test::ReadBytes(backup_ + "/" + kManifestName));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    ASSERT_EQ(manifest->size(), r.entries.size());
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
        EXPECT_EQ((*manifest)[i].file, r.entries[i].file);
        EXPECT_EQ((*manifest)[i].sha256, r.entries[i].sha256);
        EXPECT_EQ((*manifest)[i].address, r.entries[i].address);
        EXPECT_EQ((*manifest)[i].line, r.entries[i].line);
    }
    // Each station keeps what its converter held, as a backup's snapshot for the report.
    for (const PlantLine& line : Plant())
        for (const StationRow& row : line.stations) {
            Result<std::vector<Snapshot>> kept = Snapshots(*user_, row.nodeName);
            ASSERT_TRUE(kept.ok()) << kept.error();
            ASSERT_EQ(kept->size(), 1u) << row.nodeName;
            EXPECT_EQ(kept->back().kind, SnapshotKind::Backup) << row.nodeName;
        }
}

TEST_F(PlantBackupTest, AConverterLostHalfWayIsReportedAndTheOthersAreComplete) {
    PlantControl control;
    bool silenced = false;
    // Line A's worker silences its second converter in the middle of that converter's upload.
    control.progress = [&](const PlantProgress& p) {
        if (p.line == 0 && p.station == 1 && p.parameter == 60 && !silenced) {
            silenced = true;
            test::Control(*lines_[0], "@2 silent on");
        }
    };
    const PlantBackupResult r = Backup(control);
    EXPECT_TRUE(silenced);
    ASSERT_TRUE(r.manifest.ok()) << r.manifest.error();
    EXPECT_FALSE(r.complete());
    std::map<std::string, BackupEntry> by = ByName(r.entries);
    ASSERT_EQ(by.size(), 5u);
    EXPECT_NE(by["A2"].result, kBackupOk);
    EXPECT_NE(by["A2"].result.find("stopped answering"), std::string::npos) << by["A2"].result;
    EXPECT_EQ(by["A2"].file, "");
    for (const char* name : {"A1", "A3", "B1", "B2"}) {
        EXPECT_EQ(by[name].result, kBackupOk) << name;
        EXPECT_EQ(by[name].parameters, factory_.size()) << name;
    }
    // No part of A2's file is left, nor anything but the four files and the manifest.
    EXPECT_EQ(FilesOfBackup().size(), 5u);
    Result<std::vector<BackupEntry>> manifest =
        ManifestFromJson(test::ReadBytes(backup_ + "/" + kManifestName));
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(ByName(*manifest)["A2"].result, by["A2"].result);
    EXPECT_NE(LineSummary(Plant()[0], r.entries).find("2 of 3 stations backed up\n  A2: "),
              std::string::npos);
}

TEST_F(PlantBackupTest, TheCheckShowsExactlyWhatChangedAndWhatCouldNotBeRead) {
    const PlantBackupResult backup = Backup();
    ASSERT_TRUE(backup.complete());
    EXPECT_TRUE(Check().differences.empty());
    EXPECT_TRUE(Check().unread.empty());

    test::Control(*lines_[0], "@3 set b1.07 1234");
    PlantCheckResult changed = Check();
    ASSERT_EQ(changed.differences.size(), 1u);
    EXPECT_EQ(changed.differences[0].station, "A3");
    EXPECT_EQ(changed.differences[0].parameter.code, "b1.07");
    EXPECT_EQ(changed.differences[0].parameter.first, "0.00 Hz");
    EXPECT_EQ(changed.differences[0].parameter.second, "12.34 Hz");
    EXPECT_TRUE(changed.unread.empty());

    // A converter that does not answer, and a file changed since the backup, are not compared;
    // the others still are.
    test::Control(*lines_[1], "@1 silent on");
    const std::string b2 = backup_ + "/" + ByName(backup.entries)["B2"].file;
    test::WriteBytes(b2, test::ReadBytes(b2) + " ");
    PlantCheckResult unread = Check();
    std::map<std::string, std::string> why(unread.unread.begin(), unread.unread.end());
    ASSERT_EQ(why.size(), 2u);
    EXPECT_EQ(unread.differences.size(), 1u);
    EXPECT_NE(why["B1"].find("Can't find target"), std::string::npos) << why["B1"];
    EXPECT_NE(why["B2"].find("SHA-256"), std::string::npos) << why["B2"];
}

// A second backup into the same folder: while it replaces the files, the earlier manifest that
// names them is gone, so a run cut short (Ctrl+C) never leaves a manifest beside other files.
TEST_F(PlantBackupTest, ABackupIntoAnEarlierOnesFolderFirstRemovesItsManifest) {
    ASSERT_TRUE(Backup().complete());
    const std::string manifest = backup_ + "/" + kManifestName;
    ASSERT_TRUE(std::filesystem::exists(manifest));
    std::atomic<int> done{0}, besideOldManifest{0};
    PlantControl control;
    control.stationDone = [&](std::size_t, const BackupEntry&) {
        ++done;
        if (std::filesystem::exists(manifest)) ++besideOldManifest;
    };
    ASSERT_TRUE(Backup(control).complete());
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(besideOldManifest.load(), 0);
    EXPECT_TRUE(std::filesystem::exists(manifest));  // the new one, written last
}

// A station registered at other settings than the first station of its port is not reached at
// the line's settings: it is reported, not backed up as if it were.
// The port is read at the settings most of its stations have, whichever station came first.
TEST_F(PlantBackupTest, AStationRegisteredAtOtherSettingsThanItsLineIsReportedNotRead) {
    for (std::size_t odd : {1u, 0u}) {  // A2, then A1, the port's first station
        const std::vector<PlantLine> plant = Plant();
        for (std::size_t k = 0; k < plant[0].stations.size(); ++k)
            ASSERT_TRUE(
                SetStationLine(*user_, plant[0].stations[k].nodeName,
                               {lines_[0]->slavePath(), k == odd ? 19200 : 9600, k == odd ? 1 : 0})
                    .ok());
        const std::string oddName = "A" + std::to_string(odd + 1);
        SCOPED_TRACE(oddName);
        const PlantBackupResult r = Backup();
        EXPECT_FALSE(r.complete());
        std::map<std::string, BackupEntry> by = ByName(r.entries);
        EXPECT_NE(by[oddName].result.find("registered at"), std::string::npos)
            << by[oddName].result;
        EXPECT_TRUE(by[oddName].file.empty());
        for (const char* name : {"A1", "A2", "A3", "B1", "B2"})
            if (name != oddName) {
                EXPECT_EQ(by[name].result, kBackupOk) << name;
            }
    }
}

TEST_F(PlantBackupTest, ARestoredReplacementConverterEqualsItsBackup) {
    // The backed-up converter was set up on site; its replacement comes at factory values.
    for (const auto& [code, value] : {std::pair{"b1.08", 4321}, {"b1.09", 250}, {"b1.03", 1}})
        test::Control(*lines_[0], std::string("@2 set ") + code + " " + std::to_string(value));
    const PlantBackupResult backup = Backup();
    ASSERT_TRUE(backup.complete());
    const BackupEntry a2 = ByName(backup.entries)["A2"];
    const std::string file = backup_ + "/" + a2.file;
    lines_[0] = StartSim({"--address", "1-3", "--model", "440", "--version", "01V03"});
    ASSERT_TRUE(lines_[0]);
    ASSERT_TRUE(
        SetStationLine(*user_, Plant()[0].stations[1].nodeName, {lines_[0]->slavePath(), 9600, 0})
            .ok());
    ASSERT_NE(SimValue(0, 2, "b1.08"), 4321);

    RestoreControl control;
    control.answerWaitMs = test::kAnswerWaitMs;
    Checked<RestoreReport> restored = RestoreStation(*user_, *default_, "A2", file, control);
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_TRUE(restored->succeeded) << restored->report;
    EXPECT_EQ(SimValue(0, 2, "b1.08"), 4321);
    EXPECT_EQ(SimValue(0, 2, "b1.03"), 1);
    EXPECT_EQ(SimValue(0, 2, "H0.03"), 2);  // the station's address stays

    ExpectFileHoldsConverter(a2, 0);
}

}  // namespace
}  // namespace velmora
