// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder for store tests, removed afterwards, with small helpers to make and compare
// database files in it (ReadBytes and WriteBytes come with support/files.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/store.h"
#include "support/files.h"

namespace velmora::test {

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // A new keyed database in the scratch folder; the test fails (by the exception) when it
    // cannot be made.
    Database NewDatabase(const std::string& name = "test.db") {
        Result<Database> db = Database::CreateNew(PathOf(name));
        if (!db) throw std::runtime_error(db.error());
        return std::move(*db);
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

    ScratchDir scratch_{"velmora-store"};
    const std::filesystem::path dir_ = scratch_.path();
};

// Fails the test with the error text when a store call failed.
#define VELMORA_ASSERT_OK(expr)                                              \
    do {                                                                     \
        auto&& velmora_r_ = (expr);                                          \
        ASSERT_TRUE(velmora_r_.ok()) << #expr << ": " << velmora_r_.error(); \
    } while (0)

}  // namespace velmora::test
