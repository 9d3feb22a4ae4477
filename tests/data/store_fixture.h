// A scratch folder for store tests, removed afterwards, with small helpers to make and compare
// database files in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/store.h"

namespace velmora::test {

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // A new keyed database in the scratch folder; the test fails (by the exception) when it
    // cannot be made.
    Database NewDatabase(const std::string& name = "test.db") {
        Result<Database> db = Database::CreateNew(PathOf(name));
        if (!db) throw std::runtime_error(db.error());
        return std::move(*db);
    }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the scratch folder, sorted.
    std::string Listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names)
            out += n + "\n";
        return out;
    }

    std::filesystem::path dir_;
};

// Fails the test with the error text when a store call failed.
#define VELMORA_ASSERT_OK(expr)                                              \
    do {                                                                     \
        auto&& velmora_r_ = (expr);                                          \
        ASSERT_TRUE(velmora_r_.ok()) << #expr << ": " << velmora_r_.error(); \
    } while (0)

}  // namespace velmora::test
