// SPDX-License-Identifier: GPL-3.0-or-later
// The plant's lines: folder names safe for a path, the stations grouped by line, and the
// manifest read back as it was written.
#include <gtest/gtest.h>

#include "plant/plant_lines.h"
#include "plant/plant_manifest.h"
#include "stations/station_registry.h"
#include "support/line_fixture.h"

namespace velmora {
namespace {

// Each port becomes a single path component. Separators turn into '_', a leading "/dev/" or by-id
// folder is dropped, and a port that leaves nothing usable, such as ".." or "/dev/", becomes
// "line". For example, "/srv/../etc/line" keeps its ".." only inside the one name
// "srv_.._etc_line".
TEST(LineFolderName, EveryPortBecomesOnePlainPartOfAPath) {
    struct Case {
        const char* port;
        const char* folder;
    };
    const Case cases[] = {
        {"COM3", "COM3"},
        {"tcp://10.0.0.5:4001", "tcp_10.0.0.5_4001"},
        {"tcp://[fe80::1]:502", "tcp_fe80_1_502"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0", "usb-FTDI_FT232R_A10K-if00-port0"},
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/5", "pts_5"},
        {"/srv/../etc/line", "srv_.._etc_line"},
        {"..", "line"},
        {"/dev/", "line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineFolderName(c.port), c.folder) << c.port;
}

TEST(Manifest, ReadsBackWhatItWroteAndRefusesWhatItDidNot) {
    // The name holds a quote and a backslash. The second entry later gets a tab, a control byte
    // and a newline, so the round trip exercises the manifest's escaping.
    BackupEntry ok{"Pump \"1\"\\",
                   "tcp://gw:4001",
                   19200,
                   2,
                   7,
                   "01V03",
                   "three phase_4.0kW",
                   "tcp_gw_4001/Pump_01V03.kvp",
                   std::string(64, 'a'),
                   239,
                   "2026-12-13T19:05:20Z",
                   "2026-12-13T19:05:22Z",
                   kBackupOk};
    // The failed entry starts as a copy of ok, so the fields not changed here must also survive
    // the round trip unchanged.
    BackupEntry failed = ok;
    failed.name = "Fan\ttab\x01";
    // A failed station has no file, and an empty file field must come back empty.
    failed.file.clear();
    failed.result = "the converter stopped answering\nafter 60";
    Result<std::vector<BackupEntry>> back = ManifestFromJson(ManifestJson({ok, failed}));
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const BackupEntry& want = i == 0 ? ok : failed;
        const BackupEntry& got = (*back)[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.line, want.line);
        EXPECT_EQ(got.baudRate, want.baudRate);
        EXPECT_EQ(got.format, want.format);
        EXPECT_EQ(got.address, want.address);
        EXPECT_EQ(got.file, want.file);
        EXPECT_EQ(got.sha256, want.sha256);
        EXPECT_EQ(got.parameters, want.parameters);
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.result, want.result);
    }
    // A manifest with no stations is valid.
    EXPECT_TRUE(ManifestFromJson(ManifestJson({})).ok());
    // Fields a later version may add are passed over.
    EXPECT_TRUE(
        ManifestFromJson(R"({"made": {"by": [1, 2.5e3, true, null]}, "stations": []})").ok());
    // Each of these texts is refused: an empty text, an object without "stations", an unterminated
    // array, text after the closing brace, and a station that carries only an address.
    for (const char* broken : {"", "{}", "{\"stations\": [", "{\"stations\": []} x",
                               "{\"stations\": [{\"address\": \"7\"}]}"})
        EXPECT_FALSE(ManifestFromJson(broken).ok()) << broken;
}

class PlantLinesTest : public test::LineFixture {
  protected:
    // The NewStation is filled by position, with address "1". A nullopt line means the station
    // uses the line in force, not a line of its own.
    void Add(const std::string& name, std::optional<StationLine> line) {
        StationRegistry registry(*user_, *default_);
        NewStation s{name, "01V03", "three phase_4.0kW", "1", "", {}, line};
        Status added = registry.AddStation(s);
        ASSERT_TRUE(added.ok()) << added.error();
    }
};

// A and D share "/dev/a_b" at 19200 baud, so they form one group. The groups come out in the order
// their first station appears in the table. B has no line of its own and lands under COM1.
TEST_F(PlantLinesTest, StationsAreGroupedByTheirLineInTableOrder) {
    ASSERT_NO_FATAL_FAILURE(Add("A", StationLine{"/dev/a_b", 19200, 0}));
    ASSERT_NO_FATAL_FAILURE(Add("B", std::nullopt));  // the line in force
    ASSERT_NO_FATAL_FAILURE(Add("C", StationLine{"/dev/a/b", 9600, 0}));
    ASSERT_NO_FATAL_FAILURE(Add("D", StationLine{"/dev/a_b", 19200, 0}));
    Result<std::vector<PlantLine>> all = PlantLines(*user_, *default_, {});
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_EQ(all->size(), 3u);
    // The lambda joins the node of each station in a group. The group A, D therefore reads "AD".
    auto names = [](const PlantLine& l) {
        std::string n;
        for (const StationRow& s : l.stations)
            n += s.node;
        return n;
    };
    EXPECT_EQ(names((*all)[0]), "AD");
    EXPECT_EQ(names((*all)[1]), "B");
    EXPECT_EQ((*all)[1].line.port, "COM1");
    EXPECT_EQ(names((*all)[2]), "C");
    // Two ports whose folder names would be the same get folders of their own.
    EXPECT_EQ((*all)[0].folder, "a_b");
    EXPECT_EQ((*all)[2].folder, "a_b_2");

    // The filter "com1" matches port COM1 regardless of letter case. Naming one port that does not
    // exist, as below, makes the whole call fail, even when another named port is valid.
    Result<std::vector<PlantLine>> one = PlantLines(*user_, *default_, {"com1"});
    ASSERT_TRUE(one.ok()) << one.error();
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(names((*one)[0]), "B");
    EXPECT_FALSE(PlantLines(*user_, *default_, {"COM1", "/dev/none"}).ok());
}

}  // namespace
}  // namespace velmora
