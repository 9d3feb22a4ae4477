// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration store: the two password-protected database files of the program
// ("config/Default Database.db" and "config/User Database.db").
//
// A Database is one open connection, kept for the whole run because deriving the key from the
// password is slow. Nothing else is kept: every walk reads the table afresh, rows in insertion
// order. Every table and column name reaches SQL through QuoteIdentifier (data/identifier.h).
// A Database is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// The connect string of the databases; the text after ";PWD=" is the key.
inline constexpr const char kDatabaseConnect[] = ";PWD=Qm7tZr2wLp4";
// The key taken from kDatabaseConnect.
std::string DatabaseKey();

// Names of the fixed tables.
inline constexpr const char kNodeTable[] = "NodeTable";
inline constexpr const char kComOptionTable[] = "COMOption";
inline constexpr const char kInterVersionTable[] = "InterVersion";

// Column types as the tables declare them.
enum class ColumnType {
    SmallInt,  // 16-bit integer (SMALLINT)
    Long,      // 32-bit integer (LONG)
    Text,      // text of at most `size` characters (VARCHAR(n)); size 0: no limit
    Memo,      // long text (MEMO)
    Real,      // floating point (REAL, DOUBLE)
    Boolean,   // BIT, BOOLEAN
    Byte,      // 0..255 (BYTE)
    DateTime,  // DATETIME
    Other,     // anything else found in a file; values are kept as they are
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Other;
    int size = 0;          // characters of a Text column
    std::string declared;  // the declared type as the catalogue holds it (filled on read)

    static Column Of(std::string name, ColumnType type, int size = 0) {
        Column c;
        c.name = std::move(name);
        c.type = type;
        c.size = size;
        return c;
    }
    static Column SmallInt(std::string name) { return Of(std::move(name), ColumnType::SmallInt); }
    static Column Long(std::string name) { return Of(std::move(name), ColumnType::Long); }
    static Column Text(std::string name, int size) {
        return Of(std::move(name), ColumnType::Text, size);
    }
    static Column Memo(std::string name) { return Of(std::move(name), ColumnType::Memo); }
};

// The declared type written into CREATE TABLE / ALTER TABLE for a column; empty (no type) for
// ColumnType::Other, whatever `declared` holds.
std::string DeclaredTypeOf(const Column& column);
// The column type and text size a declared type stands for ("VARCHAR(50)" -> Text, 50).
std::pair<ColumnType, int> ParseDeclaredType(std::string_view declared);

// One field value. On reading, `type` is the declared type of the field's column.
struct Cell {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    long long integer = 0;
    double real = 0.0;
    std::string text;
    ColumnType type = ColumnType::Other;

    static Cell Null() { return {}; }
    static Cell Int(long long v) {
        Cell c;
        c.kind = Kind::Integer;
        c.integer = v;
        return c;
    }
    static Cell Real(double v) {
        Cell c;
        c.kind = Kind::Real;
        c.real = v;
        return c;
    }
    static Cell Text(std::string v) {
        Cell c;
        c.kind = Kind::Text;
        c.text = std::move(v);
        return c;
    }
    bool IsNull() const { return kind == Kind::Null; }
};

// A field to write: column name and value. Values are converted to the column's declared
// type first (decimal text into an integer column, a number into a text column); a value that
// does not fit the column is refused, never cut or wrapped.
using Field = std::pair<std::string, Cell>;

struct Row {
    long long rowid = 0;
    std::vector<Cell> cells;  // one per column, in column order
};

struct TableData {
    std::vector<Column> columns;
    std::vector<Row> rows;  // insertion order

    // Position of a column (names compare without regard to letter case, as the store does);
    // -1 when the table has none.
    int ColumnIndex(std::string_view name) const;
};

// Number of characters of a UTF-8 text, as text column sizes and version names count them.
std::size_t CharacterCount(std::string_view utf8);

// The fixed schemas.
std::vector<Column> ParameterTableColumns();  // the fifteen parameter columns
std::vector<Column> NodeTableColumns();
std::vector<Column> ComOptionColumns();
std::vector<Column> InterVersionColumns();

enum class DatabaseKind {
    Default,  // must hold InterVersion
    User,     // must hold NodeTable and COMOption
};

enum class DatabaseAccess {
    ReadWrite,
    // Reading a file that nobody changes while it is open: the factory data installed with the
    // program, which an ordinary user may not write. Nothing is asked of the folder and nothing
    // is created beside the file (no journal), and every change is refused.
    ReadOnly,
};

class Database {
  public:
    // Opens an existing database file, for reading and writing unless asked otherwise, and
    // checks that it is ours: it opens with the key and holds the tables its kind must have. A
    // missing file, another password or a foreign file is refused with a message naming the
    // file; the file is left as it was.
    static Result<Database> Open(const std::string& path, DatabaseKind kind,
                                 DatabaseAccess access = DatabaseAccess::ReadWrite,
                                 const std::string& key = DatabaseKey());
    // Creates a new, empty database file keyed with `key`; the file must not exist yet. Used by
    // the build tool and by tests that need a database of their own.
    static Result<Database> CreateNew(const std::string& path,
                                      const std::string& key = DatabaseKey());

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const std::string& path() const { return path_; }

    // Table names in creation order, without the store's internal tables.
    Result<std::vector<std::string>> TableNames();
    // True when a table of that name exists (letter case does not matter to the store).
    Result<bool> HasTable(std::string_view table);
    // Columns of a table in column order, with their declared types.
    Result<std::vector<Column>> Columns(std::string_view table);
    // All rows of a table in insertion order, read afresh.
    Result<TableData> ReadTable(std::string_view table);
    // The rowid of the first row (insertion order) whose column equals value exactly; 0 when no
    // row matches (rowids start at 1).
    Result<long long> FindFirstRow(std::string_view table, std::string_view column,
                                   const Cell& value);
    // One field of one row.
    Result<Cell> ReadCell(std::string_view table, long long rowid, std::string_view column);

    Status CreateTable(std::string_view table, const std::vector<Column>& columns);
    Status DropTable(std::string_view table);
    Status AddColumn(std::string_view table, const Column& column);
    // A customer group column: ALTER TABLE [t] ADD [c] Long.
    Status AddLongColumn(std::string_view table, std::string_view column);
    // Rebuilds the table without the column; rows keep their order and their rowids. The
    // rebuilt table moves to the end of the creation order. The other columns keep their
    // names and their types written from the store's own set; a column whose name the
    // identifier helper refuses or whose type is none of the store's is reported, and the
    // table is left as it was.
    Status DropColumn(std::string_view table, std::string_view column);

    // Appends a row; columns not named stay empty (NULL). Returns its rowid.
    Result<long long> InsertRow(std::string_view table, const std::vector<Field>& fields);
    Status UpdateRow(std::string_view table, long long rowid, const std::vector<Field>& fields);
    Status DeleteRow(std::string_view table, long long rowid);

  private:
    friend class Transaction;

    Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    static Result<Database> OpenFile(const std::string& path, bool create, DatabaseAccess access,
                                     const std::string& key);
    Status Configure();

    // A prepared statement from the cache; the caller resets it when done (StatementUse).
    Result<sqlite3_stmt*> Prepare(const std::string& sql);
    Status Execute(const std::string& sql, const std::string& doing);
    void ForgetStatements();  // after the schema changed
    // "In the database file "<path>", " as the start of a message.
    std::string In() const;
    Error Failure(const std::string& doing) const;
    // The position of a column the caller needs, or an error naming the table and the column.
    Result<int> ColumnOf(const std::vector<Column>& columns, std::string_view table,
                         std::string_view column) const;
    Result<std::vector<std::pair<int, Cell>>> ColumnValues(std::string_view table,
                                                           const std::vector<Column>& columns,
                                                           const std::vector<Field>& fields) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A transaction that is rolled back unless Commit() succeeds. The outermost one takes the write
// lock at once, so that another program writing the same file makes it wait (up to the busy
// timeout) rather than fail; the inner ones are savepoints. The Database must not move while a
// transaction on it is open.
class [[nodiscard]] Transaction {
  public:
    static Result<Transaction> Begin(Database& db);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    Status Commit();

  private:
    Transaction(Database* db, bool outermost) : db_(db), outermost_(outermost) {}
    Database* db_ = nullptr;  // null once committed or rolled back
    bool outermost_ = false;  // BEGIN IMMEDIATE ... COMMIT; otherwise a savepoint
};

}  // namespace velmora
