/*
 * Serves settings from a map in memory and mirrors writes into an SQLite file while one is open.
 * Opening checks the file, moves a damaged or foreign one aside and tries once more, then loads
 * the rows into the map; if that does not succeed, the map alone serves the session. Getters read
 * only the map, and setters and remove go through Impl::store, which changes the map before the
 * file. Batch objects nest through a depth count and gather writes into one transaction.
 */
#include "storage/Settings.h"

#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "base/Log.h"

namespace fs = std::filesystem;

namespace stage {

namespace {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct DbDeleter {
    // sqlite3_close_v2 accepts a connection whose statements are not all finalised and frees it
    // once the last one is. Error paths in tryOpen and checkShape rely on this, because they close
    // while a local statement is still alive.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbDeleter>;

// The value column has no declared type, so SQLite converts nothing: the text "12" stays text and
// an integer stays an integer. checkShape tests for this same shape, so the two must change
// together.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);";

// Damaged makes open move the file aside and start afresh; Failed leaves the file where it is,
// since a lock or an access problem says nothing against its contents.
enum class OpenResult { Ok, Damaged, Failed };

bool isDamageCode(int rc) {
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

OpenResult classify(int rc) { return isDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed; }

// Leading decimal number of text (blanks, then an optional sign, then digits), saturating.
std::optional<int64_t> leadingInteger(const std::string& s) {
    // "  -42abc" gives -42, while "abc" or a lone sign gives nullopt.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    int64_t v = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. The test is exact: v * 10 + d
        // fits just when v <= (kMax - d) / 10. The lowest result is -kMax, so negating cannot
        // overflow either.
        if (v > (kMax - d) / 10) {
            v = kMax;
            break;
        }
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

int32_t clampInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Reads a stored value as a 32-bit integer, clamping what is too large or too small. nullopt makes
// the getters use their fallback, for example for text with no leading number.
std::optional<int32_t> toInt(const Value& v) {
    switch (v.type()) {
        case Value::Type::Bool:
        case Value::Type::Int:
            return clampInt32(v.asInt64());
        case Value::Type::Double: {
            double d = v.asDouble();
            if (d != d) return std::nullopt;  // NaN
            // The limits are tested before the cast because converting an out-of-range double to
            // an integer is undefined. Inside them the cast drops the fraction: -2.9 becomes -2.
            if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
            if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
            return int32_t(d);
        }
        case Value::Type::String: {
            auto n = leadingInteger(v.asString());
            if (!n) return std::nullopt;
            return clampInt32(*n);
        }
        default:
            return std::nullopt;
    }
}

// Current value of a column as a Value; nullopt for SQL NULL.
std::optional<Value> columnValue(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            return Value(int64_t(sqlite3_column_int64(s, col)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(s, col));
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // Text first so that a BLOB is read as its bytes, not converted.
            const void* p = sqlite3_column_type(s, col) == SQLITE_TEXT
                                ? static_cast<const void*>(sqlite3_column_text(s, col))
                                : sqlite3_column_blob(s, col);
            // The byte count is asked for after the text or blob pointer, so it describes that
            // same form. A blob of length zero comes back as a null pointer, hence the empty
            // string below.
            int n = sqlite3_column_bytes(s, col);
            return Value(std::string(static_cast<const char*>(p ? p : ""), size_t(n)));
        }
        default:
            return std::nullopt;
    }
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as a taken name.
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

struct Settings::Impl {
    // Declared before the statements so that it is destroyed after them; closeDb keeps the same
    // order by hand.
    Db db;
    Stmt put, del, list;
    // The whole store as this session sees it: read from the file at open, then every write
    // (those the file refused too, so they are read back for the session). Before open, or
    // after a failed one, it is all there is.
    ValueMap values;
    bool mirrorsFile = false;  // values came from a file (else from writes made while unopened)
    bool warnedMemory = false;
    bool durable = true;
    int batchDepth = 0;

    void closeDb() {
        put.reset();
        del.reset();
        list.reset();
        db.reset();
    }

    // Gives an empty Stmt when the SQL does not compile; callers must look at *rc before stepping
    // it.
    Stmt prepare(const char* sql, int* rc) {
        sqlite3_stmt* s = nullptr;
        *rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        return Stmt(s);
    }

    // SQLite leaves the handle null only when it cannot allocate one, hence the fixed text.
    const char* error() const { return db ? sqlite3_errmsg(db.get()) : "out of memory"; }

    OpenResult fail(int rc, const char* step, std::string* reason) {
        *reason = std::string(step) + ": " + error() + " (code " + std::to_string(rc) + ")";
        // Closing comes after the reason is built, because the message belongs to the connection.
        // Every result of tryOpen other than Ok leaves db null, which is how the rest of the class
        // tells that no file is in use.
        closeDb();
        return classify(rc);
    }

    OpenResult execAll(const char* sql, const char* step, std::string* reason) {
        int rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? OpenResult::Ok : fail(rc, step, reason);
    }

    // The settings table must have exactly the columns (key TEXT primary key, value untyped);
    // another shape means the file is some other program's.
    OpenResult checkShape(std::string* reason) {
        int rc;
        Stmt kind =
            prepare("SELECT type FROM sqlite_master WHERE name = 'settings' COLLATE NOCASE", &rc);
        if (rc != SQLITE_OK) return fail(rc, "reading the schema", reason);
        rc = sqlite3_step(kind.get());
        if (rc == SQLITE_DONE) {
            // No settings table: ours when the database is empty (created below), another
            // program's when it holds anything else, and then not ours to add a table to.
            kind.reset();
            Stmt objects = prepare("SELECT count(*) FROM sqlite_master", &rc);
            if (rc != SQLITE_OK) return fail(rc, "reading the schema", reason);
            rc = sqlite3_step(objects.get());
            if (rc != SQLITE_ROW) return fail(rc, "reading the schema", reason);
            if (sqlite3_column_int64(objects.get(), 0) == 0) return OpenResult::Ok;
            *reason = "a database of another program (it has no settings table)";
            objects.reset();
            closeDb();
            return OpenResult::Damaged;
        }
        if (rc != SQLITE_ROW) return fail(rc, "reading the schema", reason);
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
        kind.reset();
        if (type != "table") {
            *reason = "\"settings\" is a " + type + ", not a table";
            closeDb();
            return OpenResult::Damaged;
        }
        Stmt info = prepare("PRAGMA table_info(settings)", &rc);
        if (rc != SQLITE_OK) return fail(rc, "reading the settings table", reason);
        int columns = 0;
        bool keyOk = false, valueOk = false, otherKey = false;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            ++columns;
            // In table_info rows, column 1 is the name, 2 the declared type and 5 the position in
            // the primary key, counted from 1, with 0 for a column outside it.
            auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(info.get(), c);
                return std::string(t ? reinterpret_cast<const char*>(t) : "");
            };
            std::string name = text(1), declared = text(2);
            int pk = sqlite3_column_int(info.get(), 5);
            if (sqlite3_stricmp(name.c_str(), "key") == 0)
                keyOk = sqlite3_stricmp(declared.c_str(), "TEXT") == 0 && pk == 1;
            else if (sqlite3_stricmp(name.c_str(), "value") == 0)
                valueOk = declared.empty() && pk == 0;
            if (pk != 0 && sqlite3_stricmp(name.c_str(), "key") != 0) otherKey = true;
        }
        if (rc != SQLITE_DONE) return fail(rc, "reading the settings table", reason);
        if (columns != 2 || !keyOk || !valueOk || otherKey) {
            *reason = "the settings table has another shape";
            closeDb();
            return OpenResult::Damaged;
        }
        return OpenResult::Ok;
    }

    OpenResult tryOpen(const std::string& path, std::string* reason) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        // Ownership is taken before the result is checked: a failed open usually still returns a
        // handle, which holds the error message and has to be closed.
        db.reset(raw);
        if (rc != SQLITE_OK) return fail(rc, "opening", reason);
        sqlite3_extended_result_codes(db.get(), 1);
        // Waits up to two seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(db.get(), 2000);

        // The first statement reads the header: a file that is no database fails here.
        Stmt mode = prepare("PRAGMA journal_mode=DELETE", &rc);
        if (rc != SQLITE_OK) return fail(rc, "setting the journal mode", reason);
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) return fail(rc, "setting the journal mode", reason);
        const unsigned char* got = sqlite3_column_text(mode.get(), 0);
        // SQLite reports a mode it could not change by returning the mode in force, not an error,
        // so the answer is compared. Another mode is only logged.
        if (!got || sqlite3_stricmp(reinterpret_cast<const char*>(got), "delete") != 0)
            STAGE_LOGW("settings: %s stays in journal mode %s", path.c_str(),
                       got ? reinterpret_cast<const char*>(got) : "?");
        mode.reset();
        if (OpenResult r = execAll(synchronousPragma(), "setting synchronous", reason);
            r != OpenResult::Ok)
            return r;

        // The argument 1 ends the check at the first problem; one is enough to condemn the file.
        Stmt check = prepare("PRAGMA integrity_check(1)", &rc);
        if (rc != SQLITE_OK) return fail(rc, "checking integrity", reason);
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return fail(rc, "checking integrity", reason);
        std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        check.reset();
        if (verdict != "ok") {
            *reason = "integrity check: " + verdict;
            closeDb();
            return OpenResult::Damaged;
        }

        // The shape is checked before the table is created, so nothing is added to a database that
        // belongs to another program.
        OpenResult shape = checkShape(reason);
        if (shape != OpenResult::Ok) return shape;
        if (OpenResult r = execAll(kCreateTable, "creating the table", reason); r != OpenResult::Ok)
            return r;

        // These three statements stay prepared until closeDb. Each is prepared only if the one
        // before succeeded, so rc still holds the first error at the test below.
        put = prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", &rc);
        if (rc == SQLITE_OK) del = prepare("DELETE FROM settings WHERE key = ?1", &rc);
        if (rc == SQLITE_OK) list = prepare("SELECT key, value FROM settings ORDER BY key", &rc);
        if (rc != SQLITE_OK) return fail(rc, "preparing statements", reason);
        if (sqlite3_db_readonly(db.get(), "main") == 1)
            STAGE_LOGW("settings: %s is read-only; writes last for this session only",
                       path.c_str());
        return OpenResult::Ok;
    }

    // Used by both tryOpen and setDurable, so a choice made while no file is open applies to the
    // next one opened. FULL waits for the data to reach the disk; OFF leaves that to the operating
    // system.
    const char* synchronousPragma() const {
        return durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF";
    }

    // Replaces the values with the file's rows. A key stored both as text and as a blob reads
    // as the text one, as the lookup by text did.
    bool load(std::string* reason) {
        // Rows are gathered apart and moved in only after the last one is read, so a read that
        // fails midway leaves the current values as they were.
        ValueMap rows;
        sqlite3_stmt* s = list.get();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const char* k = static_cast<const char*>(sqlite3_column_blob(s, 0));
            std::string key(k ? k : "", size_t(sqlite3_column_bytes(s, 0)));
            const bool text = sqlite3_column_type(s, 0) == SQLITE_TEXT;
            auto v = columnValue(s, 1);
            if (!v) continue;  // NULL reads as absent
            // Text overwrites and a blob only fills a gap, so the text row wins whichever order
            // the two arrive in.
            if (text)
                rows[key] = *v;
            else
                rows.emplace(key, *v);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            *reason = std::string("reading the settings: ") + error();
            return false;
        }
        values = std::move(rows);
        mirrorsFile = true;
        return true;
    }

    std::optional<Value> lookup(const std::string& key) const {
        if (auto it = values.find(key); it != values.end()) return it->second;
        return std::nullopt;
    }

    // Changes the map first, so the new value is readable even if the file refuses it. A null
    // value means removal, in the map and in the file.
    void store(const std::string& key, const Value& v) {
        if (v.isNull())
            values.erase(key);
        else
            values[key] = v;
        if (!db) {
            if (!warnedMemory) {
                STAGE_LOGW(
                    "settings: store not open; \"%s\" and later writes are kept in memory only",
                    key.c_str());
                warnedMemory = true;
            }
            return;
        }
        sqlite3_stmt* s = v.isNull() ? del.get() : put.get();
        const std::string text = v.isString() ? v.asString() : std::string();
        // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. key and text
        // outlive the step, and the bindings are cleared before either can go away.
        sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
        if (v.type() == Value::Type::Int)
            sqlite3_bind_int64(s, 2, v.asInt64());
        else if (v.isString())
            sqlite3_bind_text(s, 2, text.data(), int(text.size()), SQLITE_STATIC);
        // Outside a batch the statement is its own transaction.
        int rc = sqlite3_step(s);
        // Without the reset, the next bind on this statement would be refused.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc == SQLITE_DONE) return;
        STAGE_LOGE("settings: writing \"%s\" failed: %s (code %d); kept for this session only",
                   key.c_str(), error(), rc);
    }

    void begin() {
        // The depth is counted even with no file open, so each commit finds its begin and open can
        // tell that a batch is running.
        if (batchDepth++ > 0 || !db) return;
        // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
        // at the first write. If it fails, the connection stays in autocommit and commit finds
        // nothing to end.
        int rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            STAGE_LOGE("settings: cannot start a transaction: %s (code %d); writing one by one",
                       error(), rc);
    }

    void commit() {
        // Only the outermost batch commits: with two nested, the first call takes the depth from 2
        // to 1 and returns, the second reaches 0 and goes on. A depth already at 0 is normal when
        // close ran while a Batch object was alive.
        if (batchDepth == 0 || --batchDepth > 0 || !db) return;
        // A failed write may have rolled the transaction back already (disk full).
        if (sqlite3_get_autocommit(db.get())) return;
        int rc = sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        STAGE_LOGE(
            "settings: committing the writes failed: %s (code %d); they are kept for this "
            "session only",
            error(), rc);
        // A COMMIT refused as busy leaves the transaction open; ending it lets later writes and
        // batches start from a clean state.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

Settings& Settings::instance() {
    static Settings s;
    return s;
}

Settings::Settings() : impl_(std::make_unique<Impl>()) {}

Settings::~Settings() { close(); }

// Switches the store to settings.db in `dir`, creating both as needed. On false no file is in use,
// the values in memory stay, and further writes go to memory only.
bool Settings::open(const std::string& dir) {
    // Writes of a batch still open belong to the file they were made in.
    if (impl_->db && !sqlite3_get_autocommit(impl_->db.get()))
        sqlite3_exec(impl_->db.get(), "COMMIT", nullptr, nullptr, nullptr);
    impl_->closeDb();  // in-memory values stay until a file replaces them
    path_ = (fs::path(dir) / "settings.db").string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The outcome is tested, not the error of create_directories, so a directory that already
    // exists is accepted.
    if (!fs::is_directory(dir, ec)) {
        STAGE_LOGE("settings: cannot create the data directory %s; keeping settings in memory",
                   dir.c_str());
        return false;
    }

    std::string reason;
    OpenResult r = impl_->tryOpen(path_, &reason);
    if (r == OpenResult::Damaged) {
        // First free aside name, so that earlier damaged files are never overwritten.
        static const char* const kSideFiles[] = {"", "-journal", "-wal", "-shm"};
        std::string aside;
        for (int n = 1; n < 100000 && aside.empty(); ++n) {
            std::string candidate = path_ + ".damaged-" + std::to_string(n);
            bool unused = true;
            // A candidate must be free with every suffix, because the side files move along under
            // the same name. If settings.db.damaged-1 or its -journal exists, the next try is
            // settings.db.damaged-2.
            for (const char* side : kSideFiles) unused = unused && !pathExists(candidate + side);
            if (unused) aside = candidate;
        }
        if (aside.empty())
            ec = std::make_error_code(std::errc::file_exists);
        else
            fs::rename(path_, aside, ec);
        if (ec) {
            STAGE_LOGE(
                "settings: %s is damaged (%s) and cannot be moved aside (%s); keeping settings in "
                "memory",
                path_.c_str(), reason.c_str(), ec.message().c_str());
            return false;
        }
        STAGE_LOGE("settings: %s is damaged (%s); moved it to %s and started a fresh store",
                   path_.c_str(), reason.c_str(), aside.c_str());
        // SQLite usually consumes side files itself; one that survives (a log from another
        // database) must never be replayed into the fresh store.
        for (const char* side : kSideFiles) {
            // The empty suffix is the database file itself, already moved above.
            if (!*side || !pathExists(path_ + side)) continue;
            fs::rename(path_ + side, aside + side, ec);
            if (ec) fs::remove(path_ + side, ec);
            if (ec) {
                STAGE_LOGE("settings: cannot move %s%s aside; keeping settings in memory",
                           path_.c_str(), side);
                return false;
            }
        }
        // One retry only: if the fresh file also counts as damaged, the test below falls back to
        // memory.
        r = impl_->tryOpen(path_, &reason);
    }
    if (r != OpenResult::Ok) {
        STAGE_LOGE("settings: cannot use %s (%s); keeping settings in memory", path_.c_str(),
                   reason.c_str());
        return false;
    }
    // Must be worked out before load, which replaces the values and sets mirrorsFile. Values from
    // a file opened earlier are replaced without the warning.
    const bool fromWrites = !impl_->mirrorsFile && !impl_->values.empty();
    const size_t written = impl_->values.size();
    if (!impl_->load(&reason)) {
        STAGE_LOGE("settings: cannot use %s (%s); keeping settings in memory", path_.c_str(),
                   reason.c_str());
        impl_->closeDb();
        return false;
    }
    if (fromWrites)
        STAGE_LOGW("settings: %zu values written before the store was opened are dropped", written);
    impl_->warnedMemory = false;
    // A batch open across the open goes on in the new file.
    if (impl_->batchDepth > 0) {
        const int depth = impl_->batchDepth;
        // begin starts a transaction only from depth 0, so the count is set aside and put back:
        // with two batches open it goes 2, 0, 1, then 2 again. Each living Batch still has its
        // commit to come.
        impl_->batchDepth = 0;
        impl_->begin();
        impl_->batchDepth = depth;
    }
    return true;
}

void Settings::close() {
    while (impl_->batchDepth > 0) impl_->commit();
    impl_->closeDb();
    // After closing, getters return their fallbacks until something is written or a file is
    // opened.
    impl_->values.clear();
    impl_->mirrorsFile = false;
    impl_->warnedMemory = false;
}

void Settings::setDurable(bool durable) {
    impl_->durable = durable;
    if (impl_->db)
        sqlite3_exec(impl_->db.get(), impl_->synchronousPragma(), nullptr, nullptr, nullptr);
}

bool Settings::durable() const { return impl_->durable; }

// The batch lasts as long as this object, so the writes are committed when its scope ends, by
// return or by exception.
Settings::Batch::Batch(Settings& store) : store_(store) { store_.impl_->begin(); }

Settings::Batch::~Batch() { store_.impl_->commit(); }

bool Settings::isOpen() const { return impl_->db != nullptr; }

bool Settings::getBool(const std::string& key, bool fallback) {
    auto v = impl_->lookup(key);
    auto n = v ? toInt(*v) : std::nullopt;
    // Any number but 0 is true, so the text "1" reads as true and a stored 0.5, cut to 0, as
    // false. The text "true" has no leading number and gives the fallback.
    return n ? *n != 0 : fallback;
}

int32_t Settings::getInt(const std::string& key, int32_t fallback) {
    auto v = impl_->lookup(key);
    auto n = v ? toInt(*v) : std::nullopt;
    return n ? *n : fallback;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) {
    auto v = impl_->lookup(key);
    return v ? v->asString() : fallback;
}

void Settings::setBool(const std::string& key, bool value) {
    // Stored as the integer 1 or 0, so getInt can read a flag as well.
    impl_->store(key, Value(int64_t(value ? 1 : 0)));
}

void Settings::setInt(const std::string& key, int32_t value) {
    impl_->store(key, Value(int64_t(value)));
}

void Settings::setString(const std::string& key, const std::string& value) {
    impl_->store(key, Value(value));
}

void Settings::remove(const std::string& key) { impl_->store(key, Value()); }

// Returns a copy; changing it does not change the store.
ValueMap Settings::all() { return impl_->values; }

}  // namespace stage
