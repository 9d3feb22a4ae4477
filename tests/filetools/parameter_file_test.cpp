// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of a parameter file and the refusal of files that do not follow it.
#include "filetools/parameter_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "filetools/kvp_codec.h"
#include "support/files.h"

namespace velmora {
namespace {

// Builds n rows whose codes run in groups of a hundred and whose values are their index, so any
// row can be found by its position: row 299 gets code "b2.99" and value "299".
std::vector<ParameterRecord> Rows(std::size_t n) {
    std::vector<ParameterRecord> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i / 100 picks the group, and i % 100, padded to two digits, picks the place in it: i = 7
        // gives "b0.07".
        rows[i].code = Format("b%zu.%02zu", i / 100, i % 100);
        rows[i].currentValue = std::to_string(i);
    }
    return rows;
}

TEST(ParameterFile, ThreeHundredRowsMakeSixHundredAndSevenTexts) {
    const ParameterFile file =
        ParameterFileOf("Pump", "01V03", "5", "three phase_4.0kW", "north hall", Rows(300));
    const std::vector<std::string> texts = ParameterFileTexts(file);
    // 300 rows give 600 texts of code and value, with five header texts before them and a count at
    // each end: 1 + 5 + 600 + 1 = 607.
    ASSERT_EQ(texts.size(), 607u);
    // Both end texts hold the number of pair texts between the header and the end, not the number
    // of rows.
    EXPECT_EQ(texts.front(), "600");
    EXPECT_EQ(texts.back(), "600");
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 8),
              (std::vector<std::string>{"Pump", "01V03", "5", "three phase_4.0kW", "north hall",
                                        "b0.00", "0"}));
    // Row 299's code sits at 1 + 5 + 2 × 299 = 604, and its value comes right after.
    EXPECT_EQ(texts[604], "b2.99");
    EXPECT_EQ(texts[605], "299");

    // Reading the texts back must give the same header fields and the same values in the same
    // order.
    Checked<ParameterFile> back = ParameterFileFromTexts(texts);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "Pump");
    EXPECT_EQ(back->comment, "north hall");
    EXPECT_EQ(back->values, file.values);
}

TEST(ParameterFile, RefusesListsNotLaidOutAsAParameterFile) {
    const std::vector<std::string> good =
        ParameterFileTexts(ParameterFileOf("Pump", "01V03", "5", "three phase_4.0kW", "", Rows(2)));
    // Each copy differs from the eleven good texts (two rows: 1 + 5 + 4 + 1) in one place only, so
    // a refusal points at that one change.
    auto changed = [&](std::size_t at, std::string text) {
        std::vector<std::string> t = good;
        t[at] = std::move(text);
        return t;
    };
    auto without = [&](std::size_t at) {
        std::vector<std::string> t = good;
        // Erase takes a signed iterator offset, hence the cast.
        t.erase(t.begin() + static_cast<long>(at));
        return t;
    };
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        const char* first;  // the first line of the refusal
    };
    // Every case but the empty list is refused as broken. "4 " against "4" shows the two counts
    // are compared as texts. Dropping index 7 leaves a count of 4 with only three texts between
    // the header and the end.
    const Case cases[] = {
        {"no texts", {}, kParameterFileEmpty},
        {"last text 5 instead of 4", changed(good.size() - 1, "5"), kParameterFileBroken},
        {"count that is no number", changed(0, "x"), kParameterFileBroken},
        {"both counts hexadecimal", changed(good.size() - 1, "0x4"), kParameterFileBroken},
        {"counts agree, texts do not", changed(good.size() - 1, "4 "), kParameterFileBroken},
        {"too short", {"0", "a", "b"}, kParameterFileBroken},
        {"a text lost", without(7), kParameterFileBroken},
        {"odd count", {"1", "n", "v", "a", "p", "c", "b0.00", "1"}, kParameterFileBroken},
    };
    for (const Case& c : cases) {
        Checked<ParameterFile> file = ParameterFileFromTexts(c.texts);
        ASSERT_FALSE(file.ok()) << c.what;
        // The refusal's first entry names the kind of failure, empty or broken.
        EXPECT_EQ(file.refusal().front().key, c.first) << c.what;
        // A second entry gives the reason, so each refusal here holds exactly two entries.
        EXPECT_EQ(file.refusal().size(), 2u) << c.what << ": says why";
    }
    // "odd count" again with the count matching: seven texts frame one text, not a pair.
    Checked<ParameterFile> odd =
        ParameterFileFromTexts({"1", "n", "v", "a", "p", "c", "b0.00", "1"});
    ASSERT_FALSE(odd.ok());
    EXPECT_NE(odd.error().find("not a whole number of pairs"), std::string::npos) << odd.error();
}

TEST(ParameterFile, ReadsBackWhatItWroteAndRefusesWhatItCannotRead) {
    // Each run gets its own directory, so the file count below sees only what this test wrote.
    test::ScratchDir dir("velmora-kvp");
    const std::string path = (dir.path() / "Pump.kvp").string();
    const ParameterFile file =
        ParameterFileOf("Pumpe Süd", "01V03", "17", "single phase_0.4kW", "注释", Rows(3));
    // A name and comment outside ASCII check that the bytes carry such text unchanged both ways.
    ASSERT_TRUE(WriteParameterFile(path, file).ok());
    // The written file must be byte for byte what ParameterFileBytes encodes.
    EXPECT_EQ(test::ReadBytes(path), ParameterFileBytes(file));
    Checked<ParameterFile> back = ReadParameterFile(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "Pumpe Süd");
    EXPECT_EQ(back->comment, "注释");
    EXPECT_EQ(back->values, file.values);
    // Only the file itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    struct Case {
        const char* what;
        std::string bytes;  // none: the file does not exist
        bool exists;
        const char* first;
    };
    const std::string bytes = ParameterFileBytes(file);
    const Case cases[] = {
        {"missing file", "", false, kParameterFileEmpty},
        {"empty file", "", true, kParameterFileEmpty},
        {"list of no texts", std::string(2, '\0'), true, kParameterFileEmpty},
        {"truncated", bytes.substr(0, bytes.size() - 1), true, kParameterFileBroken},
        {"foreign", "\x89PNG\r\n\x1a\n", true, kParameterFileBroken},
    };
    for (const Case& c : cases) {
        const std::string p = (dir.path() / "case.kvp").string();
        // Removing the file first makes the missing-file case real and keeps an earlier case's
        // bytes out of the next case.
        std::filesystem::remove(p);
        if (c.exists) test::WriteBytes(p, c.bytes);
        Checked<ParameterFile> read = ReadParameterFile(p);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.refusal().front().key, c.first) << c.what;
        // Every refusal names the path it was reading.
        EXPECT_NE(read.error().find(p), std::string::npos) << c.what << ": " << read.error();
    }

    // Nothing is read of a file larger than a parameter file can be (a sparse one here), nor of
    // anything but a regular file.
    const std::string large = (dir.path() / "large.kvp").string();
    test::WriteBytes(large, bytes);
    // Growing the file to 64 << 20 = 67108864 bytes makes it sparse, sixteen times the 4194304
    // allowed, without writing those bytes.
    std::filesystem::resize_file(large, std::uintmax_t{64} << 20);
    Checked<ParameterFile> refused = ReadParameterFile(large);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.refusal().front().key, kParameterFileBroken);
    // The last entry names the cause, while the first still marks the file as broken.
    EXPECT_EQ(refused.refusal().back().key, "ID_KVP_TOO_LARGE");
    EXPECT_NE(refused.error().find("holds 67108864 bytes; a parameter file holds at most 4194304."),
              std::string::npos)
        << refused.error();
    // A device is not a regular file, and it is refused as empty.
    Checked<ParameterFile> device = ReadParameterFile("/dev/zero");
    ASSERT_FALSE(device.ok());
    EXPECT_EQ(device.refusal().front().key, kParameterFileEmpty) << device.error();
}

}  // namespace
}  // namespace velmora
