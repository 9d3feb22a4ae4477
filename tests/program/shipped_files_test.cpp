// The shipped files of a program directory kept in step with the program: what a first start
// copies, what a newer version replaces, what the operator's changes keep, and what is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/embedded.h"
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
        Put(S("config/User Database.db"), "empty stations " + version);
        Put(S("KVD7700_Module.ini"), "[single phase_0.4kW]\r\nb0.20=220 ; " + version + "\r\n");
        Put(S("Language/Multi_de.ini"), GermanFile(germanKeys));
        Put(S("help/index.html"), "<p>manual " + version + "</p>");
        Put(S("help/images/main-window.png"), "picture " + version);
    }

    std::vector<LackingTexts> Refresh() {
        Result<std::vector<LackingTexts>> lacking =
            RefreshShippedFiles(shipped_.dir(), program_.dir());
        EXPECT_TRUE(lacking.ok()) << lacking.error();
        return lacking.ok() ? *lacking : std::vector<LackingTexts>{};
    }

    fs::path S(const std::string& file) const { return shipped_.path() / file; }
    fs::path P(const std::string& file) const { return program_.path() / file; }
    std::string Mine(const std::string& file) const { return ReadBytes(P(file)); }

    ScratchDir shipped_{"velmora-shipped"};
    ScratchDir program_{"velmora-home"};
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
    EXPECT_EQ(Mine("config/User Database.db"), "empty stations v1");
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

TEST_F(ShippedFilesTest, AMissingShippedFileIsAddedButALostUserDatabaseIsNot) {
    Refresh();
    fs::remove(P("help/index.html"));
    fs::remove(P("config/Default Database.db"));
    fs::remove(P("config/User Database.db"));
    Put(S("help/troubleshooting.html"), "<p>new page</p>");

    EXPECT_TRUE(Refresh().empty());
    EXPECT_EQ(Mine("help/index.html"), "<p>manual v1</p>");
    EXPECT_EQ(Mine("config/Default Database.db"), "factory v1");
    EXPECT_EQ(Mine("help/troubleshooting.html"), "<p>new page</p>");
    // An empty User Database would hide the loss of the stations: start-up names it instead.
    EXPECT_FALSE(fs::exists(P("config/User Database.db")));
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

TEST_F(ShippedFilesTest, ADirectoryFilledBeforeStampsKeepsWhatDiffersAndFollowsWhatDoesNot) {
    // Filled by an older program that kept no stamp: whether a differing file was changed by
    // the operator cannot be told, so it is kept and named.
    Put(P("config/User Database.db"), "the operator's stations");
    Put(P("help/index.html"), ReadBytes(S("help/index.html")));
    Put(P("Language/Multi_de.ini"), GermanFile({"ID_A"}));

    std::vector<LackingTexts> lacking = Refresh();
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_EQ(lacking[0].keys, std::vector<std::string>{"ID_B"});
    EXPECT_EQ(Mine("Language/Multi_de.ini"), GermanFile({"ID_A"}));
    EXPECT_EQ(Mine("config/User Database.db"), "the operator's stations");

    // The file equal to the shipped one is the program's from now on.
    Ship("v2", {"ID_A", "ID_B"});
    Refresh();
    EXPECT_EQ(Mine("help/index.html"), "<p>manual v2</p>");
    EXPECT_EQ(Mine("Language/Multi_de.ini"), GermanFile({"ID_A"}));
}

}  // namespace
}  // namespace velmora
