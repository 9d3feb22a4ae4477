// Whole-file reads: a file's bytes, and everything that opens like a file but holds no content
// of one refused with its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace velmora
