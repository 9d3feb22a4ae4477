// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the store's benchmarks measure against: the same rows read or written straight
// through SQLite on a connection of its own (same file, same key, same synchronisation), with
// prepared statements and no records built, so that a ratio says what the store's own work
// adds to what the database costs anyway.
#pragma once

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/identifier.h"
#include "data/store.h"

namespace velmora::bench {

class RawStore {
  public:
    explicit RawStore(const std::string& path) {
        const std::string key = DatabaseKey();
        ok_ =
            sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_key(db_, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok_) std::fprintf(stderr, "raw store: %s\n", sqlite3_errmsg(db_));
    }
    ~RawStore() {
        for (sqlite3_stmt* st : statements_)
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;
    bool ok() const { return ok_; }

    // A statement prepared once; nullptr (with the reason printed) when it cannot be.
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw store: %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
            return nullptr;
        }
        statements_.push_back(st);
        return st;
    }

    // Steps the statement to its end, reading every column of every row as text; the rows, or
    // -1 when it failed.
    static long Run(sqlite3_stmt* st) {
        long rows = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                (void)sqlite3_column_text(st, c);
            ++rows;
        }
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? rows : -1;
    }

    // Every row of a table, each column as text (its statement prepared once); the rows, or -1
    // when it failed.
    long ReadAll(const std::string& table) {
        sqlite3_stmt*& st = selectAll_[table];
        if (!st) {
            Result<std::string> quoted = QuoteIdentifier(table);
            if (!quoted) return -1;
            st = Prepare("SELECT * FROM " + *quoted);
        }
        return st ? Run(st) : -1;
    }

    bool Execute(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
    std::vector<sqlite3_stmt*> statements_;  // finalized at the end
    std::map<std::string, sqlite3_stmt*> selectAll_;
};

}  // namespace velmora::bench
