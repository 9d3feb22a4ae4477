// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped files of a program directory kept in step with the program: what a first start
// copies, what a newer version replaces, what the operator's changes keep, and what is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "data/store.h"
#include "program/shipped_files.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::ScratchDir;

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    test::WriteBytes(file, bytes);
}

// A German language file holding the given texts.
std::string GermanFile(const std::vector<std::string>& keys, const std::string& text = "Text") {
    std::string file = "[Setting]\r\nLanguage=Deutsch\r\n[String]\r\n";
    for (const std::string& key : keys)
        file += key + "=" + text + "\r\n";
    return file;
}

class ShippedFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(shipped_.path().empty());
        ASSERT_FALSE(program_.path().empty());
        Ship("v1", {"ID_A", "ID_B"});
    }

    // The shipped data of one version of the program.
    void Ship(const std::string& version, const std::vector<std::string>& germanKeys) {
        Put(S("config/Default Database.db"), "factory " + version);
        // A build folder's bin/ holds the stations made while running from there.
        Put(S("config/User Database.db"), "stations of the build folder " + version);
        Put(S("KVD7700_Module.ini"), "[single phase_0.4kW]\r\nb0.20=220 ; " + version + "\r\n");
        Put(S("Language/Multi_de.ini"), GermanFile(germanKeys));
        Put(S("help/index.html"), "<p>manual " + version + "</p>");
        Put(S("help/images/main-window.png"), "picture " + version);
    }

    std::vector<LackingTexts> Refresh() {
        Result<std::vector<LackingTexts>> lacking =
            RefreshShippedFiles(shipped_.dir(), program_.dir(), earlier_);
        EXPECT_TRUE(lacking.ok()) << lacking.error();
        return lacking.ok() ? *lacking : std::vector<LackingTexts>{};
    }

    fs::path S(const std::string& file) const { return shipped_.path() / file; }
    fs::path P(const std::string& file) const { return program_.path() / file; }
    std::string Mine(const std::string& file) const { return ReadBytes(P(file)); }

    // The program's User Database: a real one, holding no station.
    void ExpectEmptyUserDatabase() const {
        Result<Database> db =
            Database::Open(P("config/User Database.db").string(), DatabaseKind::User);
        ASSERT_TRUE(db.ok()) << db.error();
        Result<TableData> stations = db->ReadTable(kNodeTable);
        ASSERT_TRUE(stations.ok()) << stations.error();
        EXPECT_TRUE(stations->rows.empty());
    }

    // Lists `content` as a copy an earlier version shipped as `file`.
    void ShippedEarlier(const std::string& file, const std::string& content) {
        earlier_ += ShippedChecksum(content) + " " + file + "\n";
    }

    ScratchDir shipped_{"velmora-shipped"};
    ScratchDir program_{"velmora-home"};
    std::string earlier_ = "# earlier shipped copies\n";
};

const char* const kReplacedFiles[] = {"config/Default Database.db", "KVD7700_Module.ini",
                                      "Language/Multi_de.ini", "help/index.html",
                                      "help/images/main-window.png"};

TEST_F(ShippedFilesTest, AFirstStartCopiesTheShippedDataAndTheBuiltInEnglishFile) {
    // A build folder's bin/ is a program directory too: its own settings, port map and English
    // file written by the program are not shipped from there.
    Put(S("setting.ini"), "[Setting]\r\nLanguage=Deutsch\r\n");
    Put(S("ports.ini"), "[Ports]\r\nCOM1=/dev/pts/9\r\n");
    Put(S("Language/Multi_eng.ini"), "an English file of an older build");

    EXPECT_TRUE(Refresh().empty());

    for (const char* file : kReplacedFiles)
        EXPECT_EQ(Mine(file), ReadBytes(S(file))) << file;
    ExpectEmptyUserDatabase();
    EXPECT_EQ(Mine("Language/Multi_eng.ini"), embedded::BuiltinEnglishIni());
    EXPECT_FALSE(fs::exists(P("setting.ini")));
    EXPECT_FALSE(fs::exists(P("ports.ini")));
}

TEST_F(ShippedFilesTest, ANewerVersionReplacesWhatNobodyChangedAndNeverTheOperatorsFiles) {
    Refresh();
    Put(P("config/User Database.db"), "the operator's stations");
    Put(P("setting.ini"), "[Setting]\r\nLanguage=Deutsch\r\n");
    Put(P("ports.ini"), "[Ports]\r\nCOM5=/dev/ttyUSB0\r\n");

    Ship("v2", {"ID_A", "ID_B", "ID_C"});
    EXPECT_TRUE(Refresh().empty());

    for (const char* file : kReplacedFiles)
        EXPECT_EQ(Mine(file), ReadBytes(S(file))) << file;
    EXPECT_EQ(Mine("config/User Database.db"), "the operator's stations");
    EXPECT_EQ(Mine("setting.ini"), "[Setting]\r\nLanguage=Deutsch\r\n");
    EXPECT_EQ(Mine("ports.ini"), "[Ports]\r\nCOM5=/dev/ttyUSB0\r\n");
}

TEST_F(ShippedFilesTest, AChangedFileIsKeptAndTheTextsItLacksAreNamedOnce) {
    Refresh();
    const std::string myGerman = GermanFile({"ID_A", "ID_B"}, "Meine Worte");
    Put(P("Language/Multi_de.ini"), myGerman);
    Put(P("help/index.html"), "<p>my notes</p>");

    Ship("v2", {"ID_A", "ID_B", "ID_C", "ID_D"});
    std::vector<LackingTexts> lacking = Refresh();
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].file, "Language/Multi_de.ini");
    EXPECT_EQ(lacking[0].keys, (std::vector<std::string>{"ID_C", "ID_D"}));
    EXPECT_TRUE(lacking[0].changedHere);
    EXPECT_EQ(Mine("Language/Multi_de.ini"), myGerman);
    EXPECT_EQ(Mine("help/index.html"), "<p>my notes</p>");
    EXPECT_EQ(Mine("config/Default Database.db"), "factory v2");

    // Named once: the next start is quiet, until a newer version lacks more.
    EXPECT_TRUE(Refresh().empty());
    Ship("v3", {"ID_A", "ID_B", "ID_C", "ID_D", "ID_E"});
    lacking = Refresh();
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].keys, (std::vector<std::string>{"ID_C", "ID_D", "ID_E"}));
    EXPECT_EQ(Mine("Language/Multi_de.ini"), myGerman);

    // Put back as shipped, the file is the program's again and follows the next version.
    Put(P("Language/Multi_de.ini"), ReadBytes(S("Language/Multi_de.ini")));
    EXPECT_TRUE(Refresh().empty());
    Ship("v4", {"ID_A", "ID_F"});
    Refresh();
    EXPECT_EQ(Mine("Language/Multi_de.ini"), GermanFile({"ID_A", "ID_F"}));
}

TEST_F(ShippedFilesTest, AMissingShippedFileIsAddedAndAMissingUserDatabaseMadeEmpty) {
    Refresh();
    fs::remove(P("help/index.html"));
    fs::remove(P("config/Default Database.db"));
    fs::remove(P("config/User Database.db"));
    Put(S("help/troubleshooting.html"), "<p>new page</p>");

    EXPECT_TRUE(Refresh().empty());
    EXPECT_EQ(Mine("help/index.html"), "<p>manual v1</p>");
    EXPECT_EQ(Mine("config/Default Database.db"), "factory v1");
    EXPECT_EQ(Mine("help/troubleshooting.html"), "<p>new page</p>");
    ExpectEmptyUserDatabase();
    // Made in place, with nothing left beside it.
    std::vector<std::string> config;
    for (const auto& e : fs::directory_iterator(P("config")))
        config.push_back(e.path().filename().string());
    std::sort(config.begin(), config.end());
    EXPECT_EQ(config, (std::vector<std::string>{"Default Database.db", "User Database.db"}));
}

TEST_F(ShippedFilesTest, AFirstStartCutShortIsFinishedByTheNext) {
    // Stopped after the first file: config/ exists, the stamp and everything else do not.
    Put(P("config/Default Database.db"), ReadBytes(S("config/Default Database.db")));

    EXPECT_TRUE(Refresh().empty());
    ExpectEmptyUserDatabase();
    for (const char* file : kReplacedFiles)
        EXPECT_EQ(Mine(file), ReadBytes(S(file))) << file;
    EXPECT_TRUE(fs::exists(P(kShippedStampFile)));
}

TEST_F(ShippedFilesTest, ABuildFoldersBinIsItsOwnShippedDataAndGetsTheCurrentEnglishFile) {
    // The build copies the shipped data into bin/; the English file there is the one the
    // program wrote from its built-in copy, in an older build.
    const std::string older = "[Setting]\r\nLanguage=English\r\n[String]\r\nID_A=A\r\n";
    Put(S("Language/Multi_eng.ini"), older);
    ASSERT_TRUE(RecordShippedFile(shipped_.dir(), "Language/Multi_eng.ini", older).ok());

    Result<std::vector<LackingTexts>> lacking = RefreshShippedFiles(shipped_.dir(), shipped_.dir());
    ASSERT_TRUE(lacking.ok()) << lacking.error();
    EXPECT_TRUE(lacking->empty());
    EXPECT_EQ(ReadBytes(S("Language/Multi_eng.ini")), embedded::BuiltinEnglishIni());
    EXPECT_EQ(ReadBytes(S("help/index.html")), "<p>manual v1</p>");

    // Changed by hand, it is kept, and what it lacks is named.
    Put(S("Language/Multi_eng.ini"), older);
    lacking = RefreshShippedFiles(shipped_.dir(), shipped_.dir());
    ASSERT_TRUE(lacking.ok()) << lacking.error();
    ASSERT_EQ(lacking->size(), 1u);
    EXPECT_EQ((*lacking)[0].file, "Language/Multi_eng.ini");
    EXPECT_FALSE((*lacking)[0].keys.empty());
    EXPECT_EQ(ReadBytes(S("Language/Multi_eng.ini")), older);
}

TEST_F(ShippedFilesTest, ADirectoryFilledBeforeStampsFollowsEveryCopyWeShippedAndKeepsTheRest) {
    // Filled by older programs that kept no stamp: copies of two earlier versions, one file as
    // shipped now, and a Chinese file that no version shipped, the operator's.
    const std::string oldGerman = GermanFile({"ID_A"}, "v0");
    const std::string olderGerman = GermanFile({"ID_A"}, "v-1");
    ShippedEarlier("Language/Multi_de.ini", olderGerman);
    ShippedEarlier("Language/Multi_de.ini", oldGerman);
    ShippedEarlier("help/index.html", "<p>manual v0</p>");
    ShippedEarlier("KVD7700_Module.ini", "[single phase_0.4kW]\r\n");
    Put(S("Language/Multi_ch.ini"), GermanFile({"ID_A", "ID_B"}));
    const std::string myChinese = GermanFile({"ID_A"}, "mine");

    Put(P("config/User Database.db"), "the operator's stations");
    Put(P("Language/Multi_de.ini"), oldGerman);
    Put(P("help/index.html"), "<p>manual v0</p>");
    // The copy of another file does not count.
    Put(P("KVD7700_Module.ini"), "<p>manual v0</p>");
    Put(P("help/images/main-window.png"), ReadBytes(S("help/images/main-window.png")));
    Put(P("Language/Multi_ch.ini"), myChinese);

    std::vector<LackingTexts> lacking = Refresh();
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].file, "Language/Multi_ch.ini");
    EXPECT_EQ(lacking[0].keys, std::vector<std::string>{"ID_B"});
    EXPECT_FALSE(lacking[0].changedHere);
    EXPECT_EQ(Mine("Language/Multi_de.ini"), ReadBytes(S("Language/Multi_de.ini")));
    EXPECT_EQ(Mine("help/index.html"), "<p>manual v1</p>");
    EXPECT_EQ(Mine("KVD7700_Module.ini"), "<p>manual v0</p>");
    EXPECT_EQ(Mine("Language/Multi_ch.ini"), myChinese);
    EXPECT_EQ(Mine("config/User Database.db"), "the operator's stations");

    // From now on the stamp knows them: a newer version replaces what it wrote or found equal.
    Ship("v2", {"ID_A", "ID_B"});
    Refresh();
    EXPECT_EQ(Mine("help/index.html"), "<p>manual v2</p>");
    EXPECT_EQ(Mine("help/images/main-window.png"), "picture v2");
    EXPECT_EQ(Mine("Language/Multi_ch.ini"), myChinese);
}

// The list built into the program is what scripts/shipped-history writes: checksums of the
// earlier copies of the language files, the manual and the module file.
TEST(ShippedEarlierList, NamesEarlierCopiesOfTheShippedFiles) {
    std::istringstream lines{std::string(embedded::ShippedEarlier())};
    const std::regex entry("[0-9a-f]{16} (Language/[^/]+\\.ini|help/.+|KVD7700_Module\\.ini)");
    std::set<std::string> files;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_TRUE(std::regex_match(line, entry)) << line;
        files.insert(line.substr(17));
    }
    for (const char* file : {"Language/Multi_de.ini", "Language/Multi_ch.ini",
                             "Language/Multi_eng.ini", "help/index.html", "KVD7700_Module.ini"})
        EXPECT_TRUE(files.count(file)) << file;
}

}  // namespace
}  // namespace velmora
