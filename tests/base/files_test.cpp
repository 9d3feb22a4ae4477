// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads: a file's bytes, and everything that opens like a file but holds no content
// of one refused with its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "support/files.h"

namespace velmora {
namespace {

TEST(ReadWholeFile, ReadsEveryByteOfAFile) {
    test::ScratchDir dir("velmora-files");
    std::string bytes;
    for (int i = 0; i < 200000; ++i)  // more than one read's worth, NUL bytes included
        bytes.push_back(static_cast<char>(i * 31));
    const std::string path = (dir.path() / "data.bin").string();
    test::WriteBytes(path, bytes);
    Result<std::string> read = ReadWholeFile(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == bytes);

    test::WriteBytes(path, "");
    read = ReadWholeFile(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, "");
}

TEST(ReadWholeFile, RefusesWhatIsNoRegularFile) {
    test::ScratchDir dir("velmora-files");
    const std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"a directory", dir.path().string(), "Is a directory"},
        {"a device", "/dev/null", "Not a regular file"},
        {"a pipe without a writer (must not hang)", fifo, "Not a regular file"},
        {"nothing at all", (dir.path() / "missing").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        Result<std::string> read = ReadWholeFile(c.path);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), c.reason) << c.what;
    }
}

// A file of a kind that holds a few kilobytes is refused above its limit before it is read: a
// sparse file of a gigabyte costs nothing.
TEST(ReadWholeFile, RefusesAFileLargerThanItsKindMayBe) {
    test::ScratchDir dir("velmora-files");
    const std::string path = (dir.path() / "big.ini").string();
    test::WriteBytes(path, "");
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    Result<std::string> read = ReadWholeFile(path, 1000);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "it holds 1073741824 bytes, more than the 1000 a file of its kind may hold");
    std::filesystem::resize_file(path, 1000);
    read = ReadWholeFile(path, 1000);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->size(), 1000u);
}

TEST(ReplaceFile, ANewFileHasTheModeTheUmaskAllowsAndAReplacedOneKeepsItsMode) {
    test::ScratchDir dir("velmora-files");
    struct Case {
        const char* what;
        mode_t umask;
        mode_t existing;  // 0: no file there yet
        mode_t mode;
    };
    const Case cases[] = {
        {"new, umask 022", 022, 0, 0644},         {"new, umask 077", 077, 0, 0600},
        {"new, umask 002", 002, 0, 0664},         {"replaced, umask 077", 077, 0640, 0640},
        {"replaced, umask 022", 022, 0600, 0600},
    };
    const mode_t before = ::umask(022);
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "out.kvp").string();
        std::filesystem::remove(path);
        if (c.existing) {
            test::WriteBytes(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        ::umask(c.umask);
        Status written = ReplaceFile(path, "new");
        ::umask(022);
        ASSERT_TRUE(written.ok()) << c.what << ": " << written.error();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(test::ReadBytes(path), "new");
    }
    ::umask(before);
}

TEST(ReplaceFile, ThroughASymbolicLinkReplacesTheFileItNames) {
    test::ScratchDir dir("velmora-files");
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() / "keep");
    test::WriteBytes(dir.path() / "keep" / "real.kvp", "old");
    struct Case {
        const char* what;
        fs::path link, to, file;  // the link, what it says, the file written
    };
    const Case cases[] = {
        {"to an existing file", dir.path() / "link.kvp", "keep/real.kvp",
         dir.path() / "keep" / "real.kvp"},
        {"to a file not there yet", dir.path() / "ahead.kvp", "keep/new.kvp",
         dir.path() / "keep" / "new.kvp"},
        {"to a link", dir.path() / "chain.kvp", "link.kvp", dir.path() / "keep" / "real.kvp"},
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.to, c.link);
        Status written = ReplaceFile(c.link.string(), c.what);
        ASSERT_TRUE(written.ok()) << c.what << ": " << written.error();
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
        EXPECT_EQ(test::ReadBytes(c.file), c.what);
    }
    // Nothing but the links and the files they name is left.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 6u);  // keep, real.kvp, new.kvp and the three links
}

}  // namespace
}  // namespace velmora
