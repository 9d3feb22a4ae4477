// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store.h"

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "base/text.h"
#include "data/identifier.h"
#include "data/parameter_record.h"

namespace velmora {

// The password is the text after the first ";PWD=" of kDatabaseConnect (five being the marker's
// length); with no such marker the result is empty.
std::string DatabaseKey() {
    std::string_view connect = kDatabaseConnect;
    std::size_t at = connect.find(";PWD=");
    return at == std::string_view::npos ? std::string() : std::string(connect.substr(at + 5));
}

// ---- declared types ---------------------------------------------------------------------------

std::string DeclaredTypeOf(const Column& column) {
    // Gives the declared type written into CREATE TABLE and ADD COLUMN, which ParseDeclaredType
    // maps back to the same ColumnType: a Text column of size 50 becomes VARCHAR(50), one of size
    // 0 or less plain TEXT, and Other no type at all.
    switch (column.type) {
        case ColumnType::SmallInt:
            return "SMALLINT";
        case ColumnType::Long:
            return "LONG";
        case ColumnType::Text:
            return column.size > 0 ? Format("VARCHAR(%d)", column.size) : std::string("TEXT");
        // MEMO alone would give the column numeric affinity, and the store would turn an
        // options text such as "1.50" into the number 1.5; the word TEXT keeps texts verbatim.
        case ColumnType::Memo:
            return "MEMO TEXT";
        case ColumnType::Real:
            return "DOUBLE";
        case ColumnType::Boolean:
            return "BIT";
        case ColumnType::Byte:
            return "BYTE";
        case ColumnType::DateTime:
            return "DATETIME";
        case ColumnType::Other:
            break;
    }
    // A type of the file's own is never written back: the SQL holds only the store's types.
    return std::string();
}

// Upper-cases the trimmed declaration and cuts it into words of letters, digits and underscores,
// stopping at the first "(" so a size never becomes a word; the first word decides the type.
// "varchar(50)" gives the word VARCHAR and then the size 50 read after the "(".
std::pair<ColumnType, int> ParseDeclaredType(std::string_view declared) {
    std::string upper = UpperAscii(Trim(declared));
    std::vector<std::string> words;
    std::string word;
    for (char c : upper) {
        if ((c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_') {
            word.push_back(c);
        } else {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (c == '(') break;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (words.empty()) return {ColumnType::Other, 0};
    // MEMO anywhere wins before the first word is looked at, so the "MEMO TEXT" that
    // DeclaredTypeOf writes reads back as Memo and not as Text.
    for (const std::string& w : words)
        if (w == "MEMO") return {ColumnType::Memo, 0};

    const std::string& first = words.front();
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (first == n) return true;
        return false;
    };
    // A size of zero, a negative one or none at all (plain "TEXT") is kept as 0, which
    // ConvertForColumn treats as no length limit.
    if (is({"VARCHAR", "CHAR", "NVARCHAR", "NCHAR", "CHARACTER", "VARYING", "TEXT"})) {
        int size = 0;
        std::size_t open = upper.find('(');
        if (open != std::string::npos) size = static_cast<int>(LeadingInt(upper.substr(open + 1)));
        return {ColumnType::Text, size > 0 ? size : 0};
    }
    if (is({"LONGTEXT", "CLOB"})) return {ColumnType::Memo, 0};
    if (is({"SMALLINT", "SHORT", "INT2"})) return {ColumnType::SmallInt, 0};
    if (is({"LONG", "INT", "INTEGER", "INT4"})) return {ColumnType::Long, 0};
    if (is({"REAL", "DOUBLE", "FLOAT", "SINGLE"})) return {ColumnType::Real, 0};
    if (is({"BIT", "BOOLEAN", "BOOL", "YESNO", "LOGICAL"})) return {ColumnType::Boolean, 0};
    if (is({"BYTE", "TINYINT"})) return {ColumnType::Byte, 0};
    if (is({"DATETIME", "DATE", "TIMESTAMP", "TIME"})) return {ColumnType::DateTime, 0};
    // Any other first word, such as NUMERIC, is Other: its values are stored as given, and
    // DropColumn refuses to rebuild a table holding such a column.
    return {ColumnType::Other, 0};
}

// Counts UTF-8 characters by skipping continuation bytes (those of the form 10xxxxxx): a
// two-letter Chinese name of six bytes counts 2. VARCHAR limits and the five-character version
// names are measured this way.
std::size_t CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Case-insensitive, and the first match wins; -1 when no column has the name.
int TableData::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualsIgnoreCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// ---- the fixed schemas ------------------------------------------------------------------------

std::vector<Column> ParameterTableColumns() {
    // Positions follow kParameterColumns, so n[6] is Coefficient; the three whole-number fields
    // (Index, Coefficient, Attribute) are SmallInt, so a value outside -32768..32767 is refused on
    // writing, and the three options columns are Memo and so have no length limit.
    const char* const* n = kParameterColumns;
    return {Column::SmallInt(n[0]),  Column::Text(n[1], 50),   Column::Text(n[2], 50),
            Column::Text(n[3], 50),  Column::Text(n[4], 50),   Column::Text(n[5], 50),
            Column::SmallInt(n[6]),  Column::Text(n[7], 50),   Column::SmallInt(n[8]),
            Column::Text(n[9], 255), Column::Memo(n[10]),      Column::Text(n[11], 255),
            Column::Memo(n[12]),     Column::Text(n[13], 255), Column::Memo(n[14])};
}

std::vector<Column> NodeTableColumns() {
    return {Column::Text("NodeName", 50),      Column::Long("NodeAddress"),
            Column::Text("NodeVersion", 50),   Column::Text("NodePower", 50),
            Column::Text("NodeParameter", 50), Column::Text("NodeComment", 255),
            Column::Text("Node", 50),          Column::Long("Hold")};
}

std::vector<Column> ComOptionColumns() {
    return {Column::SmallInt("Interface"), Column::SmallInt("Baudrate"),
            Column::SmallInt("Format")};
}

// ParameterGap and OptionGap are Memo columns, so their texts have no length limit.
std::vector<Column> InterVersionColumns() {
    return {Column::Text("VersionPair", 50), Column::Memo("ParameterGap"),
            Column::Memo("OptionGap")};
}

// ---- statements -------------------------------------------------------------------------------

namespace {

// Resets a cached statement when the caller is done with it, so that it holds no lock.
class StatementUse {
  public:
    // Each use of a cached statement is wrapped in one of these: the destructor resets the
    // statement, ending any read it holds open, and clears its bindings so the next caller of the
    // same SQL starts with every parameter unbound.
    explicit StatementUse(sqlite3_stmt* st) : st_(st) {}
    ~StatementUse() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* st_;
};

// Binds by the cell's kind. Texts pass their length, so embedded zero bytes are kept, and
// SQLITE_TRANSIENT makes SQLite copy them, so the cell may go away before the statement steps.
void Bind(sqlite3_stmt* st, int index, const Cell& cell) {
    switch (cell.kind) {
        case Cell::Kind::Null:
            sqlite3_bind_null(st, index);
            break;
        case Cell::Kind::Integer:
            sqlite3_bind_int64(st, index, cell.integer);
            break;
        case Cell::Kind::Real:
            sqlite3_bind_double(st, index, cell.real);
            break;
        case Cell::Kind::Text:
            sqlite3_bind_text(st, index, cell.text.data(), static_cast<int>(cell.text.size()),
                              SQLITE_TRANSIENT);
            break;
    }
}

// The kind follows what the row actually stores, not the column's declared type: a number column
// holding the text "abc" yields a Text cell. Text and blob values are both read as bytes into a
// Text cell, keeping every byte; only the type field carries the column's parsed type.
Cell CellAt(sqlite3_stmt* st, int index, ColumnType type) {
    Cell cell;
    switch (sqlite3_column_type(st, index)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            cell = Cell::Int(sqlite3_column_int64(st, index));
            break;
        case SQLITE_FLOAT:
            cell = Cell::Real(sqlite3_column_double(st, index));
            break;
        default: {
            const void* bytes = sqlite3_column_blob(st, index);
            int n = sqlite3_column_bytes(st, index);
            cell = Cell::Text(
                bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n))
                      : std::string());
        }
    }
    cell.type = type;
    return cell;
}

// The name under which the rowid can be read: a column may be called rowid (or oid, a
// customer group name of three letters), which hides that alias.
Result<std::string> RowidName(const std::vector<Column>& columns) {
    // Tries rowid, _rowid_ and oid in that order and takes the first that no column uses: a table
    // with a customer column "oid" still reads rowid, one with a column "rowid" reads _rowid_.
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const Column& c : columns)
            taken = taken || EqualsIgnoreCase(c.name, alias);
        if (!taken) return std::string(alias);
    }
    return Error{
        "The table has columns named rowid, _rowid_ and oid, so its row order cannot "
        "be read."};
}

int FindColumn(const std::vector<Column>& columns, std::string_view name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualsIgnoreCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Only for messages; names inside SQL go through QuoteIdentifier.
std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Message form of a value: NULL shows as "(empty)", a real with "%.15g" (1.5, not 1.500000), a
// text in double quotes.
std::string Shown(const Cell& cell) {
    switch (cell.kind) {
        case Cell::Kind::Null:
            return "(empty)";
        case Cell::Kind::Integer:
            return Format("%lld", cell.integer);
        case Cell::Kind::Real:
            return Format("%.15g", cell.real);
        case Cell::Kind::Text:
            return Quoted(cell.text);
    }
    return "";
}

// A decimal whole number, spaces around it allowed; false for anything else or on overflow.
bool ParseWhole(std::string_view text, long long& out) {
    // The characters are checked first so strtoll sees only a sign and digits: "12", "+5" and " -7
    // " pass, "1.0", "0x10" and "-" fail, and "99999999999999999999" fails through ERANGE. errno
    // is cleared first because strtoll only sets it on an error.
    std::string t = Trim(text);
    if (t.empty()) return false;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseNumber(std::string_view text, double& out) {
    // Only digits, points, signs and e/E pass the filter, which keeps out "inf", "nan" and
    // hexadecimal forms; strtod must then use every character ("1-2" passes the filter but stops
    // at "-"), and isfinite refuses an overflow such as "1e999".
    std::string t = Trim(text);
    if (t.empty()) return false;
    for (char c : t)
        if (!(IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// What a column accepts, for messages.
std::string Holds(const Column& c) {
    switch (c.type) {
        case ColumnType::SmallInt:
            return "whole numbers from -32768 to 32767";
        case ColumnType::Long:
            return "whole numbers from -2147483648 to 2147483647";
        case ColumnType::Byte:
            return "whole numbers from 0 to 255";
        case ColumnType::Boolean:
            return "true or false";
        case ColumnType::Real:
            return "numbers";
        case ColumnType::DateTime:
            return "dates";
        case ColumnType::Text:
            return Format("texts of at most %d characters", c.size);
        default:
            return "texts";
    }
}

// The value as the column stores it; false when it does not fit.
bool ConvertForColumn(const Column& column, const Cell& in, Cell& out) {
    // The output starts as a copy of the input, so a value that needs no change passes as it is;
    // NULL fits every column.
    out = in;
    if (in.kind == Cell::Kind::Null) return true;
    // Reduces the value to a whole number in lo..hi. A real must be whole and at most 9e18 in size
    // so the cast cannot overflow (3.0 gives 3, 3.5 is refused); a whole number outside the range,
    // such as 40000 for SmallInt, is refused.
    auto whole = [&](long long lo, long long hi) {
        long long v = 0;
        switch (in.kind) {
            case Cell::Kind::Integer:
                v = in.integer;
                break;
            case Cell::Kind::Real:
                if (in.real != std::trunc(in.real) || std::fabs(in.real) > 9e18) return false;
                v = static_cast<long long>(in.real);
                break;
            case Cell::Kind::Text:
                // An empty text in a number column is no value, as a cleared field is.
                if (Trim(in.text).empty()) {
                    out = Cell::Null();
                    return true;
                }
                if (!ParseWhole(in.text, v)) return false;
                break;
            case Cell::Kind::Null:
                break;
        }
        if (v < lo || v > hi) return false;
        out = Cell::Int(v);
        return true;
    };
    switch (column.type) {
        case ColumnType::SmallInt:
            return whole(-32768, 32767);
        case ColumnType::Long:
            return whole(INT32_MIN, INT32_MAX);
        case ColumnType::Byte:
            return whole(0, 255);
        // Boolean takes the words TRUE and FALSE in any case, stored as 1 and 0, and otherwise any
        // whole number with no range.
        case ColumnType::Boolean:
            if (in.kind == Cell::Kind::Text) {
                if (EqualsIgnoreCase(Trim(in.text), "TRUE")) {
                    out = Cell::Int(1);
                    return true;
                }
                if (EqualsIgnoreCase(Trim(in.text), "FALSE")) {
                    out = Cell::Int(0);
                    return true;
                }
            }
            return whole(LLONG_MIN, LLONG_MAX);
        case ColumnType::Real:
            // Integers widen to reals and texts are parsed with ParseNumber, a blank text becoming
            // NULL; a real passes unchanged.
            if (in.kind == Cell::Kind::Integer) {
                out = Cell::Real(static_cast<double>(in.integer));
            } else if (in.kind == Cell::Kind::Text) {
                double v = 0;
                if (Trim(in.text).empty()) {
                    out = Cell::Null();
                    return true;
                }
                if (!ParseNumber(in.text, v)) return false;
                out = Cell::Real(v);
            }
            return true;
        case ColumnType::Text:
        case ColumnType::Memo:
            // Numbers are written out as text first ("%lld", "%.15g"), then the length is counted
            // in characters: VARCHAR(5) takes "Größe" (5 characters, 7 bytes) but refuses
            // "abcdef"; Memo and a size of 0 or less take any length.
            if (in.kind == Cell::Kind::Integer) out = Cell::Text(Format("%lld", in.integer));
            if (in.kind == Cell::Kind::Real) out = Cell::Text(Format("%.15g", in.real));
            return column.type == ColumnType::Memo || column.size <= 0 ||
                   CharacterCount(out.text) <= static_cast<std::size_t>(column.size);
        case ColumnType::DateTime:
        case ColumnType::Other:
            return true;
    }
    return true;
}

}  // namespace

// ---- opening ----------------------------------------------------------------------------------

Database::Database(Database&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), statements_(std::move(other.statements_)) {
    // The moved-from object keeps no handle and no statements, so its destructor neither closes
    // the connection nor finalizes statements now owned here.
    other.db_ = nullptr;
    other.statements_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // This object's cached statements are finalized before its handle is closed, so
        // sqlite3_close_v2 can close the connection at once rather than keep it open until the
        // statements are gone.
        ForgetStatements();
        if (db_) sqlite3_close_v2(db_);
        db_ = other.db_;
        path_ = std::move(other.path_);
        statements_ = std::move(other.statements_);
        other.db_ = nullptr;
        other.statements_.clear();
    }
    return *this;
}

Database::~Database() {
    // Statements first, then the connection, for the same reason as in move assignment.
    ForgetStatements();
    if (db_) sqlite3_close_v2(db_);
}

std::string Database::In() const {
    return "In the database file \"" + path_ + "\", ";
}

// sqlite3_errmsg reports the most recent call on this connection, so Failure must come right after
// the failing call; without a handle (opening could not allocate one) the message is "out of
// memory".
Error Database::Failure(const std::string& doing) const {
    return Error{"The database file \"" + path_ + "\" reported an error while " + doing + ": " +
                 (db_ ? sqlite3_errmsg(db_) : "out of memory") + "."};
}

Result<int> Database::ColumnOf(const std::vector<Column>& columns, std::string_view table,
                               std::string_view column) const {
    int index = FindColumn(columns, column);
    if (index < 0)
        return Error{In() + "the table " + Quoted(table) + " has no column " + Quoted(column) +
                     "."};
    return index;
}

// The file name as an SQLite URI (the path with '%', '?' and '#' escaped), so that parameters
// can follow it. An absolute path gets an empty authority, so that "//x" stays a path.
static std::string FileUri(const std::string& path) {
    std::string uri = !path.empty() && path[0] == '/' ? "file://" : "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += Format("%%%02X", static_cast<unsigned char>(c));
        else
            uri += c;
    }
    return uri;
}

Result<Database> Database::OpenFile(const std::string& path, bool create, DatabaseAccess access,
                                    const std::string& key) {
    const bool readOnly = access == DatabaseAccess::ReadOnly;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    // A new database is made only where no file exists, so an existing file is never keyed or
    // configured as a new one.
    if (create) {
        if (exists)
            return Error{"The database file \"" + path +
                         "\" already exists; a new database is only made where there is none."};
    } else {
        if (!exists) return Error{"The database file \"" + path + "\" does not exist."};
        if (!S_ISREG(st.st_mode))
            return Error{"\"" + path + "\" is not a database file (it is a folder or a device)."};
        // access() tests read permission alone for read-only use and read and write otherwise;
        // errno from the failed test gives the reason in the message.
        if (readOnly && ::access(path.c_str(), R_OK) != 0)
            return Error{"The database file \"" + path +
                         "\" cannot be opened for reading: " + std::strerror(errno) + "."};
        if (!readOnly && ::access(path.c_str(), R_OK | W_OK) != 0)
            return Error{"The database file \"" + path + "\" cannot be opened for reading and " +
                         "writing: " + std::strerror(errno) + "."};
    }

    sqlite3* raw = nullptr;
    int rc = SQLITE_OK;
    if (readOnly) {
        // Immutable: no lock and no write-ahead log or shared-memory file beside it, which a
        // read-only connection would otherwise create where it can (root under /usr/share) and
        // leave behind.
        rc = sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        // Without SQLITE_OPEN_CREATE, a file removed since the check makes the open fail instead
        // of creating an empty one.
        rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    }
    // The handle is wrapped even when opening failed, so its destructor closes whatever
    // sqlite3_open_v2 returned and Failure can read its message.
    Database db(raw, path);
    if (rc != SQLITE_OK) return db.Failure("opening it");
    // Waits up to 5000 ms for a lock held by another connection before a statement gives up as
    // busy.
    sqlite3_busy_timeout(raw, 5000);
    // The key must be set before any statement reads the file; a wrong key is not reported here
    // but by the first read below.
    if (sqlite3_key(raw, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        return db.Failure("setting its password");

    // Reading the catalogue is the test of the key: another password or a file that is not a
    // database of ours fails here, before anything is written.
    rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // SQLITE_NOTADB stands for a wrong key or a file of another kind; any other error is reported
    // with the store's own message.
    if (rc == SQLITE_NOTADB)
        return Error{"The database file \"" + path +
                     "\" cannot be read: it is not a Velmora database, or it was saved with "
                     "another password. The file was left unchanged."};
    if (rc != SQLITE_OK) return db.Failure("reading its list of tables");
    return db;
}

Status Database::Configure() {
    // Write-ahead logging keeps every change atomic while a single update stays far below a
    // millisecond; with it, NORMAL synchronisation can lose the last change on power loss but
    // never consistency. When another program holds the file and the journal cannot be
    // switched, the rollback journal stays, with full synchronisation.
    bool wal = false;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* mode = sqlite3_column_text(st, 0);
            wal = mode && EqualsIgnoreCase(reinterpret_cast<const char*>(mode), "wal");
        }
        sqlite3_finalize(st);
    }
    return Execute(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL",
                   "choosing its synchronisation");
}

Result<Database> Database::Open(const std::string& path, DatabaseKind kind, DatabaseAccess access,
                                const std::string& key) {
    // An existing file is opened and the required tables are checked before Configure changes its
    // journal mode, so a file of the other kind is refused untouched: a user database needs
    // kNodeTable and kComOptionTable, a default database kInterVersionTable.
    Result<Database> opened = OpenFile(path, false, access, key);
    if (!opened) return opened;
    Database& db = *opened;
    std::vector<const char*> required;
    const char* what = "";
    if (kind == DatabaseKind::User) {
        required = {kNodeTable, kComOptionTable};
        what = "user database";
    } else {
        required = {kInterVersionTable};
        what = "default database";
    }
    for (const char* table : required) {
        Result<bool> has = db.HasTable(table);
        if (!has) return Error{has.error()};
        if (!*has)
            return Error{"The database file \"" + path + "\" has no table " + table +
                         ", so it is not a Velmora " + what + ". The file was left unchanged."};
    }
    // Only a read-write connection is configured; a read-only one is opened immutable and writes
    // nothing to the file.
    if (access == DatabaseAccess::ReadWrite) {
        if (Status s = db.Configure(); !s) return Error{s.error()};
    }
    return opened;
}

Result<Database> Database::CreateNew(const std::string& path, const std::string& key) {
    // A new file is always read-write and configured at once; it has no tables yet, so none are
    // checked.
    Result<Database> created = OpenFile(path, true, DatabaseAccess::ReadWrite, key);
    if (!created) return created;
    if (Status s = created->Configure(); !s) return Error{s.error()};
    return created;
}

// Statements are cached by their exact SQL text, so the same query on the same table is prepared
// once. When 64 are cached, all are finalized before the next is added; a pointer returned earlier
// is then invalid, so a caller uses its statement only until it calls Prepare again.
Result<sqlite3_stmt*> Database::Prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    if (statements_.size() >= 64) ForgetStatements();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
        SQLITE_OK) {
        // Nothing is cached for SQL that fails to prepare, and the message names that SQL.
        sqlite3_finalize(st);
        return Failure("preparing \"" + sql + "\"");
    }
    statements_.emplace(sql, st);
    return st;
}

// Schema changes call this first, so no cached statement outlives the schema it was prepared for;
// the cache fills again on demand.
void Database::ForgetStatements() {
    for (auto& [sql, st] : statements_)
        sqlite3_finalize(st);
    statements_.clear();
}

Status Database::Execute(const std::string& sql, const std::string& doing) {
    // Runs SQL that has no bound values and may hold several statements; a failure is reported
    // with the doing phrase.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Failure(doing);
    return Status::Ok();
}

// ---- reading ----------------------------------------------------------------------------------

Result<std::vector<std::string>> Database::TableNames() {
    // sqlite_master is read in rowid order, the order in which tables were created; the backslash
    // escapes "_", a LIKE wildcard, so only names starting with "sqlite_" are left out and a name
    // such as "sqliteX" stays.
    Result<sqlite3_stmt*> st = Prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' ORDER BY rowid");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW)
        names.push_back(CellAt(*st, 0, ColumnType::Text).text);
    if (rc != SQLITE_DONE) return Failure("listing its tables");
    return names;
}

Result<bool> Database::HasTable(std::string_view table) {
    Result<sqlite3_stmt*> st =
        Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    Bind(*st, 1, Cell::Text(std::string(table)));
    int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return Failure("looking for the table " + Quoted(table));
}

Result<std::vector<Column>> Database::Columns(std::string_view table) {
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    Result<sqlite3_stmt*> st = Prepare("PRAGMA table_info(" + *q + ")");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    std::vector<Column> columns;
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
        Column c;
        c.name = CellAt(*st, 1, ColumnType::Text).text;
        c.declared = CellAt(*st, 2, ColumnType::Text).text;
        std::tie(c.type, c.size) = ParseDeclaredType(c.declared);
        columns.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE) return Failure("reading the columns of the table " + Quoted(table));
    if (columns.empty()) return Error{In() + "there is no table " + Quoted(table) + "."};
    return columns;
}

Result<TableData> Database::ReadTable(std::string_view table) {
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    Result<std::string> rowid = RowidName(*columns);
    if (!rowid) return Error{In() + "table " + Quoted(table) + ": " + rowid.error()};
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    Result<sqlite3_stmt*> st =
        Prepare("SELECT " + *rowid + ", * FROM " + *q + " ORDER BY " + *rowid);
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    TableData data;
    data.columns = std::move(*columns);
    const int n = static_cast<int>(data.columns.size());
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
        Row row;
        row.rowid = sqlite3_column_int64(*st, 0);
        row.cells.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            row.cells.push_back(CellAt(*st, i + 1, data.columns[static_cast<std::size_t>(i)].type));
        data.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return Failure("reading the table " + Quoted(table));
    return data;
}

Result<long long> Database::FindFirstRow(std::string_view table, std::string_view column,
                                         const Cell& value) {
    // The column is looked up first so a missing one gets a message naming it rather than an SQL
    // error. Returns the smallest matching rowid, or 0 when nothing matches.
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    if (Result<int> index = ColumnOf(*columns, table, column); !index) return Error{index.error()};
    Result<std::string> rowid = RowidName(*columns);
    if (!rowid) return Error{In() + "table " + Quoted(table) + ": " + rowid.error()};
    Result<std::string> qt = QuoteIdentifier(table);
    Result<std::string> qc = QuoteIdentifier(column);
    if (!qt) return Error{qt.error()};
    if (!qc) return Error{qc.error()};
    // The plain = of the store compares texts byte for byte: "b0.2" never matches "b0.20".
    Result<sqlite3_stmt*> st = Prepare("SELECT " + *rowid + " FROM " + *qt + " WHERE " + *qc +
                                       " = ?1 ORDER BY " + *rowid + " LIMIT 1");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    Bind(*st, 1, value);
    int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) return static_cast<long long>(sqlite3_column_int64(*st, 0));
    if (rc == SQLITE_DONE) return 0LL;
    return Failure("searching the table " + Quoted(table));
}

Result<Cell> Database::ReadCell(std::string_view table, long long rowid, std::string_view column) {
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    Result<int> found = ColumnOf(*columns, table, column);
    if (!found) return Error{found.error()};
    const int index = *found;
    Result<std::string> rowidName = RowidName(*columns);
    if (!rowidName) return Error{In() + "table " + Quoted(table) + ": " + rowidName.error()};
    Result<std::string> qt = QuoteIdentifier(table);
    Result<std::string> qc = QuoteIdentifier(column);
    if (!qt) return Error{qt.error()};
    if (!qc) return Error{qc.error()};
    Result<sqlite3_stmt*> st =
        Prepare("SELECT " + *qc + " FROM " + *qt + " WHERE " + *rowidName + " = ?1");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    sqlite3_bind_int64(*st, 1, rowid);
    int rc = sqlite3_step(*st);
    // The cell is tagged with the column's parsed type; unlike FindFirstRow, a rowid with no row
    // is an error, not an empty result.
    if (rc == SQLITE_ROW) return CellAt(*st, 0, (*columns)[static_cast<std::size_t>(index)].type);
    if (rc == SQLITE_DONE)
        return Error{In() + "the table " + Quoted(table) + Format(" has no row %lld.", rowid)};
    return Failure("reading the table " + Quoted(table));
}

// ---- schema changes ---------------------------------------------------------------------------

// The declared type of a column read from a file, written from its parsed form: one of the
// store's own types, or no type at all. A type the store does not know is refused.
static Result<std::string> StoreTypeOf(const Column& c) {
    // A column declared with no type stays without one, and a known type is written as the store
    // spells it ("varchar(50)" becomes VARCHAR(50), "memo" becomes MEMO TEXT); an Other type such
    // as NUMERIC stops the rebuild.
    if (Trim(c.declared).empty()) return std::string();
    if (c.type == ColumnType::Other)
        return Error{"has the type \"" + c.declared + "\", which this program does not use."};
    return DeclaredTypeOf(Column::Of(c.name, c.type, c.size));
}

// Two names that differ only in letter case are one column to the store.
static Status CheckColumnNames(const std::string& in, std::string_view table,
                               const std::vector<Column>& existing, const Column& added) {
    // The name must pass CheckIdentifier first; a clash is then found case-insensitively, and the
    // message says whether the name is the same or differs only in case ("Code" against "code").
    if (Status s = CheckIdentifier(added.name); !s) return s;
    for (const Column& c : existing) {
        if (!EqualsIgnoreCase(c.name, added.name)) continue;
        if (c.name == added.name)
            return Error{in + "the table " + Quoted(table) + " already has a column " +
                         Quoted(added.name) + "."};
        return Error{in + "the table " + Quoted(table) + " cannot have both the columns " +
                     Quoted(c.name) + " and " + Quoted(added.name) +
                     ": names that differ only in letter case are the same column."};
    }
    return Status::Ok();
}

Status Database::CreateTable(std::string_view table, const std::vector<Column>& columns) {
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    if (columns.empty()) return Error{"The table " + Quoted(table) + " needs at least one column."};
    std::vector<Column> seen;
    std::string sql = "CREATE TABLE " + *q + " (";
    // Each column is checked against those before it in the list, so the list itself may not
    // repeat a name in any letter case.
    for (const Column& c : columns) {
        if (Status s = CheckColumnNames(In(), table, seen, c); !s) return s;
        std::string type = DeclaredTypeOf(c);
        if (!seen.empty()) sql += ", ";
        sql += *QuoteIdentifier(c.name);
        if (!type.empty()) sql += " " + type;
        seen.push_back(c);
    }
    sql += ")";
    // The table name is compared case-insensitively with every existing table before anything is
    // created.
    Result<std::vector<std::string>> names = TableNames();
    if (!names) return Error{names.error()};
    for (const std::string& existing : *names)
        if (EqualsIgnoreCase(existing, table))
            return Error{In() + "there is already a table " + Quoted(existing) +
                         (existing == table ? std::string(".")
                                            : "; table names that differ only in letter case "
                                              "are the same table.")};
    ForgetStatements();
    return Execute(sql, "creating the table " + Quoted(table));
}

Status Database::DropTable(std::string_view table) {
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    // Existence is checked first so a missing table gets its own message rather than the store's
    // error.
    Result<bool> has = HasTable(table);
    if (!has) return Error{has.error()};
    if (!*has) return Error{In() + "there is no table " + Quoted(table) + " to delete."};
    ForgetStatements();
    return Execute("DROP TABLE " + *q, "deleting the table " + Quoted(table));
}

Status Database::AddColumn(std::string_view table, const Column& column) {
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    // The new name is checked against the current columns the same way CreateTable checks its
    // list; a column of type Other is added with no declared type.
    if (Status s = CheckColumnNames(In(), table, *columns, column); !s) return s;
    std::string type = DeclaredTypeOf(column);
    ForgetStatements();
    return Execute("ALTER TABLE " + *q + " ADD COLUMN " + *QuoteIdentifier(column.name) +
                       (type.empty() ? "" : " " + type),
                   "adding the column " + Quoted(column.name) + " to the table " + Quoted(table));
}

Status Database::AddLongColumn(std::string_view table, std::string_view column) {
    return AddColumn(table, Column::Long(std::string(column)));
}

Status Database::DropColumn(std::string_view table, std::string_view column) {
    Result<std::string> q = QuoteIdentifier(table);
    if (!q) return Error{q.error()};
    if (Status s = CheckIdentifier(column); !s) return s;
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    int index = FindColumn(*columns, column);
    if (index < 0)
        return Error{In() + "the table " + Quoted(table) + " has no column " + Quoted(column) +
                     " to delete."};
    // A table cannot lose its last column, since the rebuilt table would have none.
    if (columns->size() == 1)
        return Error{In() + "the column " + Quoted(column) + " is the only column of the table " +
                     Quoted(table) + " and cannot be deleted."};
    Result<std::string> rowid = RowidName(*columns);
    if (!rowid) return Error{In() + "table " + Quoted(table) + ": " + rowid.error()};

    std::string rebuilt;
    // The first free name of the form velmora_rebuild_N is taken: with velmora_rebuild_1 present,
    // the copy is made as velmora_rebuild_2.
    for (int n = 1;; ++n) {
        rebuilt = Format("velmora_rebuild_%d", n);
        Result<bool> taken = HasTable(rebuilt);
        if (!taken) return Error{taken.error()};
        if (!*taken) break;
    }
    // The file's catalogue is outside input like any other: its names go through the
    // identifier helper, and its declared types are rewritten from their parsed form, so that a
    // crafted type can never reach the rebuilt table's SQL.
    std::string definition, list;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        // The dropped column is skipped; list and definition grow together, so the names in the
        // INSERT and the columns of the new table match one for one.
        if (static_cast<int>(i) == index) continue;
        const Column& c = (*columns)[i];
        Result<std::string> qc = QuoteIdentifier(c.name);
        if (!qc)
            return Error{In() + "the table " + Quoted(table) + " cannot be rebuilt without " +
                         Quoted(column) + ": " + qc.error()};
        Result<std::string> type = StoreTypeOf(c);
        if (!type)
            return Error{In() + "the table " + Quoted(table) + " cannot be rebuilt without " +
                         Quoted(column) + ": the column " + Quoted(c.name) + " " + type.error()};
        if (!list.empty()) {
            list += ", ";
            definition += ", ";
        }
        list += *qc;
        definition += *qc + (type->empty() ? "" : " " + *type);
    }

    // The rebuild runs in one transaction: when any step fails, returning destroys tx, whose
    // destructor rolls back and leaves the table as it was.
    ForgetStatements();
    Result<Transaction> tx = Transaction::Begin(*this);
    if (!tx) return Error{tx.error()};
    const std::string doing =
        "deleting the column " + Quoted(column) + " from the table " + Quoted(table);
    const std::string qr = *QuoteIdentifier(rebuilt);
    if (Status s = Execute("CREATE TABLE " + qr + " (" + definition + ")", doing); !s) return s;
    // Rows keep their rowids, and so their order.
    if (Status s = Execute("INSERT INTO " + qr + " (" + *rowid + ", " + list + ") SELECT " +
                               *rowid + ", " + list + " FROM " + *q + " ORDER BY " + *rowid,
                           doing);
        !s)
        return s;
    if (Status s = Execute("DROP TABLE " + *q, doing); !s) return s;
    if (Status s = Execute("ALTER TABLE " + qr + " RENAME TO " + *q, doing); !s) return s;
    Status committed = tx->Commit();
    // Emptied again after the commit, since the table under this name is now a different one.
    ForgetStatements();
    return committed;
}

// ---- row changes ------------------------------------------------------------------------------

Result<std::vector<std::pair<int, Cell>>> Database::ColumnValues(
    std::string_view table, const std::vector<Column>& columns,
    const std::vector<Field>& fields) const {
    // For each field in turn: the name must be an identifier and a column of the table (found
    // case-insensitively), may not repeat within the change ("Code" and "code" are one column),
    // and its value is converted by ConvertForColumn. The result pairs column position and stored
    // cell in field order.
    std::vector<std::pair<int, Cell>> values;
    for (const Field& field : fields) {
        if (Status s = CheckIdentifier(field.first); !s) return Error{s.error()};
        Result<int> found = ColumnOf(columns, table, field.first);
        if (!found) return Error{found.error()};
        const int index = *found;
        for (const auto& [other, value] : values)
            if (other == index)
                return Error{"The column " + Quoted(field.first) + " of the table " +
                             Quoted(table) + " is given twice in one change."};
        const Column& column = columns[static_cast<std::size_t>(index)];
        Cell stored;
        if (!ConvertForColumn(column, field.second, stored))
            return Error{In() + "the value " + Shown(field.second) + " does not fit the column " +
                         Quoted(column.name) + " of the table " + Quoted(table) + ", which holds " +
                         Holds(column) + "."};
        values.emplace_back(index, std::move(stored));
    }
    return values;
}

Result<long long> Database::InsertRow(std::string_view table, const std::vector<Field>& fields) {
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    auto values = ColumnValues(table, *columns, fields);
    if (!values) return Error{values.error()};
    std::string sql = "INSERT INTO " + *QuoteIdentifier(table);
    // With no fields the row takes every column's default. Otherwise placeholders ?1..?n follow
    // the field order, so each set of columns in each order is a statement of its own in the
    // cache.
    if (values->empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (std::size_t i = 0; i < values->size(); ++i) {
            if (i) {
                names += ", ";
                marks += ", ";
            }
            names +=
                *QuoteIdentifier((*columns)[static_cast<std::size_t>((*values)[i].first)].name);
            marks += Format("?%zu", i + 1);
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    Result<sqlite3_stmt*> st = Prepare(sql);
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    for (std::size_t i = 0; i < values->size(); ++i)
        Bind(*st, static_cast<int>(i + 1), (*values)[i].second);
    if (sqlite3_step(*st) != SQLITE_DONE) return Failure("adding a row to " + Quoted(table));
    // The new row's rowid, read from the connection right after the step.
    return static_cast<long long>(sqlite3_last_insert_rowid(db_));
}

Status Database::UpdateRow(std::string_view table, long long rowid,
                           const std::vector<Field>& fields) {
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    auto values = ColumnValues(table, *columns, fields);
    if (!values) return Error{values.error()};
    // No fields means nothing to change, and Ok is returned without checking that the row exists.
    if (values->empty()) return Status::Ok();
    Result<std::string> rowidName = RowidName(*columns);
    if (!rowidName) return Error{In() + "table " + Quoted(table) + ": " + rowidName.error()};
    std::string sql = "UPDATE " + *QuoteIdentifier(table) + " SET ";
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i) sql += ", ";
        sql += *QuoteIdentifier((*columns)[static_cast<std::size_t>((*values)[i].first)].name) +
               Format(" = ?%zu", i + 1);
    }
    // The rowid is the last parameter: two fields give "SET a = ?1, b = ?2 WHERE rowid = ?3".
    sql += " WHERE " + *rowidName + Format(" = ?%zu", values->size() + 1);
    Result<sqlite3_stmt*> st = Prepare(sql);
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    for (std::size_t i = 0; i < values->size(); ++i)
        Bind(*st, static_cast<int>(i + 1), (*values)[i].second);
    sqlite3_bind_int64(*st, static_cast<int>(values->size() + 1), rowid);
    if (sqlite3_step(*st) != SQLITE_DONE) return Failure("changing a row of " + Quoted(table));
    // sqlite3_changes counts the rows this statement changed; 0 means no row has that rowid.
    if (sqlite3_changes(db_) == 0)
        return Error{In() + "the table " + Quoted(table) + Format(" has no row %lld.", rowid)};
    return Status::Ok();
}

Status Database::DeleteRow(std::string_view table, long long rowid) {
    Result<std::vector<Column>> columns = Columns(table);
    if (!columns) return Error{columns.error()};
    Result<std::string> rowidName = RowidName(*columns);
    if (!rowidName) return Error{In() + "table " + Quoted(table) + ": " + rowidName.error()};
    Result<sqlite3_stmt*> st =
        Prepare("DELETE FROM " + *QuoteIdentifier(table) + " WHERE " + *rowidName + " = ?1");
    if (!st) return Error{st.error()};
    StatementUse use(*st);
    sqlite3_bind_int64(*st, 1, rowid);
    if (sqlite3_step(*st) != SQLITE_DONE) return Failure("deleting a row of " + Quoted(table));
    // As in UpdateRow, no changed row means the rowid was not found.
    if (sqlite3_changes(db_) == 0)
        return Error{In() + "the table " + Quoted(table) + Format(" has no row %lld.", rowid)};
    return Status::Ok();
}

// ---- transactions -----------------------------------------------------------------------------

Result<Transaction> Transaction::Begin(Database& db) {
    // The outermost transaction takes the write lock with its first statement. A transaction
    // that began as a reader and needs to write later is refused at once when another program
    // wrote in between, and the busy timeout does not apply to it; one that begins as a writer
    // waits its turn instead. Inner transactions are savepoints within it.
    const bool outermost = sqlite3_get_autocommit(db.db_) != 0;
    // With no open transaction (autocommit on) this is the outermost and begins IMMEDIATE; inside
    // one, a savepoint named velmora is opened, and since ROLLBACK TO and RELEASE of that name
    // refer to the latest one, nested transactions unwind innermost first.
    if (Status s = db.Execute(outermost ? "BEGIN IMMEDIATE" : "SAVEPOINT velmora",
                              "starting a transaction");
        !s)
        return Error{s.error()};
    return Transaction(&db, outermost);
}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), outermost_(other.outermost_) {
    // The moved-from transaction no longer ends anything, so only the new one commits or rolls
    // back.
    other.db_ = nullptr;
}

Status Transaction::Commit() {
    // A second Commit is refused; a failed one leaves db_ set so that the destructor rolls back.
    if (!db_) return Error{"The transaction has already ended."};
    if (Status s = db_->Execute(outermost_ ? "COMMIT" : "RELEASE SAVEPOINT velmora",
                                "saving a transaction");
        !s)
        return s;
    db_ = nullptr;
    return Status::Ok();
}

Transaction::~Transaction() {
    // Only an uncommitted transaction still holds db_. A savepoint is undone with ROLLBACK TO,
    // which keeps it open, and then RELEASE, which removes it, so the enclosing transaction
    // carries on without its changes.
    if (!db_) return;
    // A failed rollback leaves nothing better to do here; the connection reports it next time.
    if (outermost_) {
        // A failed COMMIT may have ended the transaction already; then there is nothing to undo.
        if (sqlite3_get_autocommit(db_->db_) == 0)
            (void)db_->Execute("ROLLBACK", "undoing a transaction");
        return;
    }
    (void)db_->Execute("ROLLBACK TO SAVEPOINT velmora", "undoing a transaction");
    (void)db_->Execute("RELEASE SAVEPOINT velmora", "undoing a transaction");
}

}  // namespace velmora
