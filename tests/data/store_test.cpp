// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/factory_text.h"
#include "data/store.h"
#include "data/store_fixture.h"

namespace velmora {
namespace {

using test::ReadBytes;
using test::StoreTest;
using test::WriteBytes;

std::vector<std::string> TextColumn(const TableData& data, const char* column) {
    std::vector<std::string> out;
    int at = data.ColumnIndex(column);
    for (const Row& row : data.rows)
        out.push_back(row.cells[static_cast<std::size_t>(at)].text);
    return out;
}

std::vector<long long> Rowids(const TableData& data) {
    std::vector<long long> out;
    for (const Row& row : data.rows)
        out.push_back(row.rowid);
    return out;
}

// Rows come back in insertion order through every kind of change, and a column drop keeps
// order, rowids, the other values and the declared types. Group columns called "oid" and
// "rowid" hide two names of the row number; their values run against the row order to show a
// wrong sort.
TEST_F(StoreTest, InsertionOrderSurvivesEditsAndColumnChanges) {
    Database db = NewDatabase();
    VELMORA_ASSERT_OK(db.CreateTable(
        "Pump_01V03", {Column::SmallInt("Index"), Column::Text("Code", 50), Column::Memo("Opt")}));
    for (const char* code : {"S0.01", "b0.20", "E4.02", "b0.02"}) {
        VELMORA_ASSERT_OK(db.InsertRow("Pump_01V03", {{"Code", Cell::Text(code)}}));
    }
    auto before = db.ReadTable("Pump_01V03");
    VELMORA_ASSERT_OK(before);
    VELMORA_ASSERT_OK(db.DeleteRow("Pump_01V03", before->rows[1].rowid));  // b0.20
    VELMORA_ASSERT_OK(db.InsertRow("Pump_01V03", {{"Code", Cell::Text("A0.00")}}));
    VELMORA_ASSERT_OK(db.UpdateRow("Pump_01V03", before->rows[0].rowid,
                                   {{"Code", Cell::Text("S0.01x")}, {"Index", Cell::Int(7)}}));

    VELMORA_ASSERT_OK(db.AddLongColumn("Pump_01V03", "A"));
    VELMORA_ASSERT_OK(db.AddLongColumn("Pump_01V03", "oid"));
    VELMORA_ASSERT_OK(db.AddLongColumn("Pump_01V03", "rowid"));
    VELMORA_ASSERT_OK(db.AddLongColumn("Pump_01V03", "e0"));
    auto grown = db.ReadTable("Pump_01V03");
    VELMORA_ASSERT_OK(grown);
    const std::vector<std::string> order = {"S0.01x", "E4.02", "b0.02", "A0.00"};
    EXPECT_EQ(TextColumn(*grown, "Code"), order);
    long long oid = 100;
    for (const Row& row : grown->rows)
        VELMORA_ASSERT_OK(db.UpdateRow(
            "Pump_01V03", row.rowid,
            {{"A", Cell::Text("1")}, {"oid", Cell::Int(--oid)}, {"rowid", Cell::Int(oid)}}));

    VELMORA_ASSERT_OK(db.DropColumn("Pump_01V03", "A"));
    auto shrunk = db.ReadTable("Pump_01V03");
    VELMORA_ASSERT_OK(shrunk);
    EXPECT_EQ(TextColumn(*shrunk, "Code"), order);
    EXPECT_EQ(Rowids(*shrunk), Rowids(*grown));
    EXPECT_EQ(shrunk->ColumnIndex("A"), -1);
    ASSERT_EQ(shrunk->columns.size(), 6u);
    EXPECT_EQ(shrunk->columns[1].declared, "VARCHAR(50)");
    EXPECT_EQ(shrunk->columns[2].type, ColumnType::Memo);
    EXPECT_EQ(shrunk->rows[0].cells[0].integer, 7);
    EXPECT_EQ(shrunk->rows[3].cells[static_cast<std::size_t>(shrunk->ColumnIndex("oid"))].integer,
              96);
    EXPECT_EQ(shrunk->rows[3].cells[static_cast<std::size_t>(shrunk->ColumnIndex("rowid"))].integer,
              96);
}

TEST_F(StoreTest, ColumnsThatDifferOnlyInLetterCaseAreRefused) {
    Database db = NewDatabase();
    VELMORA_ASSERT_OK(db.CreateTable("T", {Column::Text("Code", 50), Column::Long("e0")}));

    Status added = db.AddLongColumn("T", "E0");
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().find("letter case"), std::string::npos) << added.error();

    Status created = db.CreateTable("U", {Column::Long("A"), Column::Long("a")});
    ASSERT_FALSE(created.ok());
    EXPECT_NE(created.error().find("letter case"), std::string::npos) << created.error();

    Status sameTable = db.CreateTable("t", {Column::Long("x")});
    ASSERT_FALSE(sameTable.ok());
    EXPECT_NE(sameTable.error().find("letter case"), std::string::npos) << sameTable.error();

    auto names = db.TableNames();
    VELMORA_ASSERT_OK(names);
    EXPECT_EQ(*names, std::vector<std::string>{"T"});
}

// Values are written as the column's type holds them; what does not fit is refused whole,
// never cut or wrapped, and texts are kept verbatim even where they look like numbers.
TEST_F(StoreTest, ValuesFollowTheDeclaredTypes) {
    Database db = NewDatabase();
    VELMORA_ASSERT_OK(db.CreateTable(
        "T", {Column::SmallInt("S"), Column::Long("L"), Column::Text("V", 5), Column::Memo("M")}));
    struct Case {
        const char* column;
        Cell value;
        bool accepted;
        Cell::Kind storedKind;
        const char* storedText;  // text, or the integer in decimal
    };
    const Case cases[] = {
        {"S", Cell::Text(" 12 "), true, Cell::Kind::Integer, "12"},
        {"S", Cell::Int(-32768), true, Cell::Kind::Integer, "-32768"},
        {"S", Cell::Int(40000), false, {}, ""},
        {"S", Cell::Text("1.5"), false, {}, ""},
        {"S", Cell::Text("abc"), false, {}, ""},
        {"S", Cell::Text(""), true, Cell::Kind::Null, ""},
        {"L", Cell::Int(2147483648LL), false, {}, ""},
        {"L", Cell::Real(5.0), true, Cell::Kind::Integer, "5"},
        {"V", Cell::Text("中文abc"), true, Cell::Kind::Text, "中文abc"},  // 5 characters, 9 bytes
        {"V", Cell::Text("abcdef"), false, {}, ""},
        {"V", Cell::Int(42), true, Cell::Kind::Text, "42"},
        {"V", Cell::Text("007"), true, Cell::Kind::Text, "007"},
        {"M", Cell::Text("1.50"), true, Cell::Kind::Text, "1.50"},
        {"M", Cell::Text("0012"), true, Cell::Kind::Text, "0012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- " + c.value.text);
        Result<long long> rowid = db.InsertRow("T", {{c.column, c.value}});
        ASSERT_EQ(rowid.ok(), c.accepted) << (rowid.ok() ? "" : rowid.error());
        if (!c.accepted) {
            EXPECT_NE(rowid.error().find(c.column), std::string::npos) << rowid.error();
            continue;
        }
        Result<Cell> stored = db.ReadCell("T", *rowid, c.column);
        VELMORA_ASSERT_OK(stored);
        EXPECT_EQ(stored->kind, c.storedKind);
        if (stored->kind == Cell::Kind::Integer) {
            EXPECT_EQ(std::to_string(stored->integer), c.storedText);
        } else if (stored->kind == Cell::Kind::Text) {
            EXPECT_EQ(stored->text, c.storedText);
        }
    }
    auto data = db.ReadTable("T");
    VELMORA_ASSERT_OK(data);
    EXPECT_EQ(data->rows.size(), 9u);  // the accepted cases only
}

TEST_F(StoreTest, RolledBackTransactionLeavesNothingBehind) {
    Database db = NewDatabase();
    VELMORA_ASSERT_OK(db.CreateTable("Keep", {Column::Text("Code", 50)}));
    VELMORA_ASSERT_OK(db.InsertRow("Keep", {{"Code", Cell::Text("b0.00")}}));
    auto before = db.ReadTable("Keep");
    VELMORA_ASSERT_OK(before);

    {
        auto tx = Transaction::Begin(db);
        VELMORA_ASSERT_OK(tx);
        VELMORA_ASSERT_OK(db.CreateTable("Gone", {Column::Text("Code", 50)}));
        VELMORA_ASSERT_OK(db.InsertRow("Gone", {{"Code", Cell::Text("x")}}));
        VELMORA_ASSERT_OK(db.AddLongColumn("Keep", "A"));
        VELMORA_ASSERT_OK(db.UpdateRow("Keep", before->rows[0].rowid,
                                       {{"Code", Cell::Text("changed")}, {"A", Cell::Int(1)}}));
        VELMORA_ASSERT_OK(db.InsertRow("Keep", {{"Code", Cell::Text("b0.01")}}));
        {
            // An inner transaction that commits is still undone with the outer one.
            auto inner = Transaction::Begin(db);
            VELMORA_ASSERT_OK(inner);
            VELMORA_ASSERT_OK(db.DropColumn("Keep", "A"));
            VELMORA_ASSERT_OK(inner->Commit());
        }
    }  // not committed

    auto names = db.TableNames();
    VELMORA_ASSERT_OK(names);
    EXPECT_EQ(*names, std::vector<std::string>{"Keep"});
    auto after = db.ReadTable("Keep");
    VELMORA_ASSERT_OK(after);
    ASSERT_EQ(after->columns.size(), 1u);
    EXPECT_EQ(TextColumn(*after, "Code"), std::vector<std::string>{"b0.00"});

    // The same steps committed are kept.
    {
        auto tx = Transaction::Begin(db);
        VELMORA_ASSERT_OK(tx);
        VELMORA_ASSERT_OK(db.InsertRow("Keep", {{"Code", Cell::Text("b0.01")}}));
        VELMORA_ASSERT_OK(tx->Commit());
    }
    after = db.ReadTable("Keep");
    VELMORA_ASSERT_OK(after);
    EXPECT_EQ(TextColumn(*after, "Code"), (std::vector<std::string>{"b0.00", "b0.01"}));
}

// Two programs on one file: while one writes, the other's transaction waits its turn (the busy
// timeout) instead of failing. Begun as a reader, as the upload and the registry read before
// they write, it could not wait: it would be refused the moment it came to write.
TEST_F(StoreTest, ATransactionWaitsWhileAnotherConnectionWrites) {
    {
        Database made = NewDatabase("shared.db");
        VELMORA_ASSERT_OK(made.CreateTable(kInterVersionTable, InterVersionColumns()));
        VELMORA_ASSERT_OK(made.CreateTable("T", {Column::Text("Code", 50)}));
    }
    Result<Database> writer = Database::Open(PathOf("shared.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(writer);
    Result<Database> waiter = Database::Open(PathOf("shared.db"), DatabaseKind::Default);
    VELMORA_ASSERT_OK(waiter);

    std::atomic<bool> holding{false};
    std::jthread holder([&] {
        auto tx = Transaction::Begin(*writer);
        EXPECT_TRUE(tx.ok()) << tx.error();
        EXPECT_TRUE(writer->InsertRow("T", {{"Code", Cell::Text("first")}}).ok());
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (tx) {
            EXPECT_TRUE(tx->Commit().ok());
        }
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        auto tx = Transaction::Begin(*waiter);
        VELMORA_ASSERT_OK(tx);
        VELMORA_ASSERT_OK(waiter->ReadTable("T"));
        VELMORA_ASSERT_OK(waiter->InsertRow("T", {{"Code", Cell::Text("second")}}));
        VELMORA_ASSERT_OK(tx->Commit());
    }
    holder.join();
    auto data = waiter->ReadTable("T");
    VELMORA_ASSERT_OK(data);
    EXPECT_EQ(TextColumn(*data, "Code"), (std::vector<std::string>{"first", "second"}));
}

// A group column is deleted from a file that anybody may have written: its catalogue's names
// and declared types are outside input. A type that carries SQL is rewritten from its parsed
// form, a type the store does not know and a name the identifier helper refuses are reported
// with the table left as it was, and nothing leaves the store as an exception.
TEST_F(StoreTest, DroppingAColumnTrustsNothingFromTheFilesCatalogue) {
    struct Case {
        const char* name;
        const char* otherColumn;    // as the file's CREATE TABLE declares it
        const char* declaredAfter;  // its type in the rebuilt table; null: the drop is refused
        const char* errorHolds;
    };
    const Case cases[] = {
        {"type carrying SQL", "Note \"VARCHAR(50)); DROP TABLE \"\"Victim\"\"; --\"", "VARCHAR(50)",
         ""},
        {"type of another program", "Note BLOB", nullptr, "\"BLOB\""},
        {"name with a point", "\"No.te\" VARCHAR(50)", nullptr, "\"No.te\""},
        {"name with a bracket", "\"No[te\" LONG", nullptr, "\"No[te\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("crafted" + std::to_string(++n) + ".db");
        {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
            const std::string key = DatabaseKey();
            ASSERT_EQ(sqlite3_key(raw, key.data(), static_cast<int>(key.size())), SQLITE_OK);
            const std::string sql =
                std::string("CREATE TABLE NodeTable (a); CREATE TABLE COMOption (b); ") +
                "CREATE TABLE Victim (x LONG); CREATE TABLE Pump_01V03 (Code VARCHAR(50), " +
                c.otherColumn + ", A LONG); INSERT INTO Pump_01V03 (Code, A) VALUES ('b0.00', 1)";
            ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(raw);
            sqlite3_close(raw);
        }
        Result<Database> db = Database::Open(path, DatabaseKind::User);
        ASSERT_TRUE(db.ok()) << db.error();

        Status dropped = db->DropColumn("Pump_01V03", "A");
        auto victim = db->HasTable("Victim");
        VELMORA_ASSERT_OK(victim);
        EXPECT_TRUE(*victim);
        auto after = db->ReadTable("Pump_01V03");
        VELMORA_ASSERT_OK(after);
        EXPECT_EQ(TextColumn(*after, "Code"), std::vector<std::string>{"b0.00"});
        if (c.declaredAfter) {
            VELMORA_ASSERT_OK(dropped);
            ASSERT_EQ(after->columns.size(), 2u);
            EXPECT_EQ(after->columns[1].declared, c.declaredAfter);
        } else {
            EXPECT_FALSE(dropped.ok());
            if (!dropped.ok()) {
                EXPECT_NE(dropped.error().find(c.errorHolds), std::string::npos) << dropped.error();
            }
            EXPECT_EQ(after->columns.size(), 3u);  // left as it was
        }
    }
}

// A file that is missing, not ours, or keyed with another password is refused with a message
// naming it, and nothing is created, changed or left beside it.
TEST_F(StoreTest, ForeignMissingAndWronglyKeyedFilesAreRefusedAndLeftUntouched) {
    const std::string user = PathOf("User Database.db");
    ASSERT_TRUE(WriteUserDatabase(user).ok());
    const std::string other = PathOf("other key.db");
    {
        Result<Database> db = Database::CreateNew(other, "another password");
        VELMORA_ASSERT_OK(db);
        VELMORA_ASSERT_OK(db->CreateTable(kNodeTable, NodeTableColumns()));
        VELMORA_ASSERT_OK(db->CreateTable(kComOptionTable, ComOptionColumns()));
    }
    const std::string plain = PathOf("plain.db");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(plain.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE NodeTable(a); CREATE TABLE COMOption(b);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    WriteBytes(PathOf("notes.db"), "[Setting]\r\nLanguage=English\r\n");
    WriteBytes(PathOf("empty.db"), "");
    std::filesystem::create_directory(PathOf("folder.db"));

    struct Case {
        std::string path;
        DatabaseKind kind;
        const char* says;
    };
    const Case cases[] = {
        {PathOf("missing.db"), DatabaseKind::User, "does not exist"},
        {other, DatabaseKind::User, "another password"},
        {plain, DatabaseKind::User, "another password"},
        {PathOf("notes.db"), DatabaseKind::User, "not a Velmora database"},
        {PathOf("empty.db"), DatabaseKind::User, "no table NodeTable"},
        {user, DatabaseKind::Default, "no table InterVersion"},
        {PathOf("folder.db"), DatabaseKind::User, "not a database file"},
    };
    const std::string listing = Listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const bool existed = std::filesystem::is_regular_file(c.path);
        const std::string bytes = existed ? ReadBytes(c.path) : "";
        Result<Database> db = Database::Open(c.path, c.kind);
        ASSERT_FALSE(db.ok());
        EXPECT_NE(db.error().find(c.path), std::string::npos) << db.error();
        EXPECT_NE(db.error().find(c.says), std::string::npos) << db.error();
        if (existed) {
            EXPECT_EQ(ReadBytes(c.path), bytes);
        }
        EXPECT_EQ(Listing(), listing);
    }

    // The right key opens the same user database.
    Result<Database> ours = Database::Open(user, DatabaseKind::User);
    VELMORA_ASSERT_OK(ours);
}

// The factory data installed with the program is read by users who may write neither the file
// nor its folder. A read-only open asks nothing of either: root, who could write them, shows
// that nothing is created beside the file (no write-ahead log or shared memory, which a plain
// open of these files makes), and changes are refused.
TEST_F(StoreTest, AReadOnlyOpenCreatesNothingBesideTheFileAndRefusesChanges) {
    for (const char* name : {"Default Database.db", "odd %41 #? name.db"}) {
        SCOPED_TRACE(name);
        const std::string path = PathOf(name);
        ASSERT_TRUE(WriteDefaultDatabase({}, path).ok());
        const std::string bytes = ReadBytes(path);
        const std::string listing = Listing();
        {
            Result<Database> db =
                Database::Open(path, DatabaseKind::Default, DatabaseAccess::ReadOnly);
            VELMORA_ASSERT_OK(db);
            VELMORA_ASSERT_OK(db->ReadTable(kInterVersionTable));
            EXPECT_EQ(Listing(), listing);
            EXPECT_FALSE(
                db->InsertRow(kInterVersionTable, {{"VersionPair", Cell::Text("a")}}).ok());
            EXPECT_FALSE(db->CreateTable("Extra", {Column::Long("A")}).ok());
            EXPECT_EQ(Listing(), listing);
        }
        EXPECT_EQ(ReadBytes(path), bytes);
        {
            Result<Database> db = Database::Open(path, DatabaseKind::Default);
            VELMORA_ASSERT_OK(db);
            EXPECT_NE(Listing(), listing) << "a read-write open leaves a journal beside the file";
        }
    }
}

TEST(DeclaredType, ReadsTheTypesTheStoreWritesAndFindsInFiles) {
    struct Case {
        const char* declared;
        ColumnType type;
        int size;
    };
    const Case cases[] = {
        {"SMALLINT", ColumnType::SmallInt, 0}, {"Long", ColumnType::Long, 0},
        {"VARCHAR(50)", ColumnType::Text, 50}, {"varchar ( 255 )", ColumnType::Text, 255},
        {"MEMO", ColumnType::Memo, 0},         {"MEMO TEXT", ColumnType::Memo, 0},
        {"LONGTEXT", ColumnType::Memo, 0},     {"DOUBLE", ColumnType::Real, 0},
        {"BIT", ColumnType::Boolean, 0},       {"BYTE", ColumnType::Byte, 0},
        {"DATETIME", ColumnType::DateTime, 0}, {"", ColumnType::Other, 0},
        {"BLOB", ColumnType::Other, 0},
    };
    for (const Case& c : cases) {
        auto [type, size] = ParseDeclaredType(c.declared);
        EXPECT_EQ(type, c.type) << c.declared;
        EXPECT_EQ(size, c.size) << c.declared;
    }
    for (const Column& c : ParameterTableColumns()) {
        auto [type, size] = ParseDeclaredType(DeclaredTypeOf(c));
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

}  // namespace
}  // namespace velmora
