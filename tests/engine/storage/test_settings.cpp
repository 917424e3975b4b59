// The settings store against real SQLite files, some prepared or inspected with the `sqlite3`
// command-line program, as other programs do between runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/Log.h"
#include "runtime/Application.h"
#include "storage/Settings.h"

namespace fs = std::filesystem;
using stage::Settings;
using stage::Value;
using stage::ValueMap;

namespace {

// Each test gets its own temporary directory, and the store in it is exercised from both sides:
// through Settings in this process and through the sqlite3 program in another. Comparing the two
// shows what has really reached the file and when. The fixture creates the directory, collects log
// lines of warning level and above, and removes both hooks afterwards. The helpers read, write and
// list raw files, so the tests can plant a damaged database and check that its bytes are kept.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so the bytes are there for whichever
// process opens the file next.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a UTF-8 byte such as 0xD0 held in a signed char is negative and
    // would index before the digits. Capitals match what SQLite's hex() prints.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class SettingsTest : public ::testing::Test {
public:  // the damage cases below reach the helpers through a reference
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/pipfuse-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        db = dir / "settings.db";
        // The sink holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed.
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            if (level >= stage::LogLevel::Warn) logged.push_back(line);
        });
    }
    void TearDown() override {
        stage::Log::setSink({});
        // With an error code, a directory that can't be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs SQL through the sqlite3 program and returns what it prints (list mode, '|' between
    // columns), as a tool preparing or inspecting the file between runs would.
    std::string sqlite(const std::string& sql, const fs::path& file = {}) {
        // The SQL goes through a file and not the command line, so its quotes never meet the
        // shell. The file is deleted before returning, which lets the tests compare the directory
        // listing exactly.
        const fs::path script = dir / "script.sql";
        writeFile(script, sql);
        // Error output is merged into the result, so a failing statement shows up in the text of
        // the failed check. An empty file argument means the store's own database.
        const std::string cmd = "sqlite3 -batch '" + (file.empty() ? db : file).string() + "' < '" +
                                script.string() + "' 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        EXPECT_NE(p, nullptr) << cmd;
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
        fs::remove(script);
        return out;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, and the callers compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    bool loggedContaining(const std::string& text) const {
        for (const auto& l : logged)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    fs::path dir, db;
    std::vector<std::string> logged;
};

// The first test compares this text with the schema the store creates, so it has to match it to
// the character. The value column has no declared type, so SQLite converts nothing on insert: 1
// stays an integer and '17' stays text.
const char* kSchema = "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);";

TEST_F(SettingsTest, EachTypeSurvivesCloseAndOpenAndIsStoredAsDocumented) {
    // Larger than SQLite's default page of 4096 bytes, so the value has to be spread over several
    // pages.
    const std::string big(20000, 'x');
    // The length is given because construction from a plain literal would stop at the NUL.
    const std::string withNul("a\0b", 3);
    {
        Settings s;
        ASSERT_TRUE(s.open(dir.string()));
        EXPECT_EQ(s.path(), db.string());
        s.setBool("on", true);
        s.setBool("off", false);
        s.setInt("zero", 0);
        s.setInt("neg", -1);
        s.setInt("max", INT32_MAX);
        s.setInt("min", INT32_MIN);
        s.setString("empty", "");
        s.setString("json", "{\"score\": 9}");
        s.setString("big", big);
        s.setString("nul", withNul);
        // Writing the key again with another type must replace the row, type included, and not add
        // a second one.
        s.setInt("retyped", 5);
        s.setString("retyped", "now text");
    }
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    EXPECT_TRUE(s.getBool("on"));
    // The fallbacks differ from the stored values, so a read that missed the key would give itself
    // away.
    EXPECT_FALSE(s.getBool("off", true));
    EXPECT_EQ(s.getInt("zero", 7), 0);
    EXPECT_EQ(s.getInt("neg"), -1);
    EXPECT_EQ(s.getInt("max"), INT32_MAX);
    EXPECT_EQ(s.getInt("min"), INT32_MIN);
    EXPECT_EQ(s.getString("empty", "fallback"), "");
    EXPECT_EQ(s.getString("json"), "{\"score\": 9}");
    EXPECT_EQ(s.getString("big"), big);
    EXPECT_EQ(s.getString("nul"), withNul);
    EXPECT_EQ(s.getString("retyped"), "now text");
    // Closed first, so the queries below inspect what the store leaves behind.
    s.close();

    // The file contract: bool as INTEGER 0/1, int32 as INTEGER, text as TEXT.
    EXPECT_EQ(sqlite("SELECT key, typeof(value), value FROM settings WHERE key IN "
                     "('on','off','neg','max','json','retyped') ORDER BY key;"),
              "json|text|{\"score\": 9}\nmax|integer|2147483647\nneg|integer|-1\noff|integer|0\n"
              "on|integer|1\nretyped|text|now text\n");
    EXPECT_EQ(sqlite(".schema"), std::string(kSchema) + "\n");
}

TEST_F(SettingsTest, WriteIsInTheFileAloneWhenItReturns) {
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    s.setInt("BestScore", 12);
    // Another program sees the write while the store is still open, and needs no side file.
    EXPECT_EQ(sqlite("SELECT value FROM settings WHERE key = 'BestScore';"), "12\n");
    // A journal, WAL or shared-memory file would be listed here beside the database.
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.db"});
    s.close();
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.db"});
}

TEST_F(SettingsTest, ABatchReachesTheFileWholeWhenItsLastLevelEnds) {
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    s.setInt("before", 1);
    const std::string query = "SELECT key, value FROM settings ORDER BY key;";
    {
        Settings::Batch outer(s);
        s.setBool("wanguo", true);
        {
            Settings::Batch inner(s);
            // The inner batch both adds a key and removes one that is already in the file, so the
            // early query can tell whether either kind of change got out.
            s.setInt("Qv_OpenTime", 1766400000);
            s.remove("before");
        }
        // Reads see the writes at once; the file has none of them until the outer level ends.
        EXPECT_TRUE(s.getBool("wanguo"));
        EXPECT_EQ(s.getInt("Qv_OpenTime"), 1766400000);
        EXPECT_EQ(s.getInt("before", -1), -1);
        // The inner level has already ended, so this also shows that ending it commits nothing.
        // The other program can read meanwhile: an open batch does not lock it out.
        EXPECT_EQ(sqlite(query), "before|1\n");
    }
    // The removal arrives together with the two writes. Capitals sort before small letters in
    // SQLite's default byte order.
    EXPECT_EQ(sqlite(query), "Qv_OpenTime|1766400000\nwanguo|1\n");
    // Back to one transaction per write.
    s.setInt("after", 2);
    EXPECT_EQ(sqlite("SELECT value FROM settings WHERE key = 'after';"), "2\n");
    s.close();
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.db"});
}

TEST_F(SettingsTest, WhatTheStoreServesIsWhatTheFileHolds) {
    // Values are served from memory; after any mix of writes the file must agree with them,
    // with or without durability.
    for (bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "scratch");
        // The second pass needs a new file, as the first one left its results under the same name.
        fs::remove(db);
        sqlite(std::string(kSchema) +
               "INSERT INTO settings VALUES ('kept', 'text'), ('gone', 1), ('retyped', 2), "
               "('real', 2.5);");
        Settings s;
        // Set before opening, so the connection starts out in the chosen mode.
        s.setDurable(durable);
        ASSERT_TRUE(s.open(dir.string()));
        s.remove("gone");
        s.setString("retyped", "now text");
        {
            Settings::Batch batch(s);
            s.setInt("new", 7);
            s.setBool("flag", false);
        }
        // A bool comes back as an integer because the file has no separate type for it. The
        // untouched real keeps its type and is not rounded to an int.
        const ValueMap expected{{"flag", Value(0)},
                                {"kept", Value("text")},
                                {"new", Value(7)},
                                {"real", Value(2.5)},
                                {"retyped", Value("now text")}};
        EXPECT_EQ(s.all(), expected);
        s.close();
        EXPECT_EQ(sqlite("SELECT key, typeof(value), value FROM settings ORDER BY key;"),
                  "flag|integer|0\nkept|text|text\nnew|integer|7\nreal|real|2.5\n"
                  "retyped|text|now text\n");
        // The same object is opened again after close, so the values have to be loaded from the
        // file a second time.
        ASSERT_TRUE(s.open(dir.string()));
        EXPECT_EQ(s.all(), expected);
        // Durability belongs to the object and outlasts close and open.
        EXPECT_EQ(s.durable(), durable);
    }
}

TEST_F(SettingsTest, LaunchingWritesItsSettingsAsOneTransaction) {
    // The application sees its own writes while it launches; another program sees them all
    // once the launch returns, none before.
    struct App : stage::Application {
        SettingsTest* t = nullptr;
        std::string seenOutside, seenInside;
        bool applicationDidFinishLaunching() override {
            Settings& s = Settings::instance();
            s.setBool("wanguo", true);
            s.setInt("Qv_OpenTime", 5);
            seenInside = std::to_string(s.getInt("Qv_OpenTime"));
            // Runs in the middle of the launch, while the writes above are still held back, so the
            // count is 0 although the store already answers 5.
            seenOutside = t->sqlite("SELECT count(*) FROM settings;");
            return true;
        }
        stage::Size designSize() const override { return {640, 1388}; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    } app;
    app.t = this;
    // The launch callback writes through the shared instance, so that is the one to open here. It
    // outlives the test and is closed at the end, before its directory is removed.
    Settings& s = Settings::instance();
    ASSERT_TRUE(s.open(dir.string()));
    EXPECT_TRUE(app.finishLaunching());
    EXPECT_EQ(app.seenInside, "5");
    EXPECT_EQ(app.seenOutside, "0\n");
    EXPECT_EQ(sqlite("SELECT key, value FROM settings ORDER BY key;"), "Qv_OpenTime|5\nwanguo|1\n");
    s.close();
}

TEST_F(SettingsTest, AFilePreparedInWalModeIsTurnedBackToASingleFile) {
    EXPECT_EQ(sqlite("PRAGMA journal_mode=WAL;" + std::string(kSchema) +
                     "INSERT INTO settings VALUES ('wanguo', 1);"),
              "wal\n");
    {
        Settings s;
        ASSERT_TRUE(s.open(dir.string()));
        EXPECT_TRUE(s.getBool("wanguo"));
        s.setInt("BestScore", 3);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.db"});
    // A new connection reports "delete", SQLite's default rollback journal, only if the file is no
    // longer marked as WAL.
    EXPECT_EQ(sqlite("PRAGMA journal_mode; SELECT value FROM settings WHERE key = 'BestScore';"),
              "delete\n3\n");
}

TEST_F(SettingsTest, AbsentAndRemovedKeysReadTheFallback) {
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    s.setInt("gone", 3);
    s.remove("gone");
    s.remove("never");  // removing an absent key is harmless
    // A key that was written and then removed must be indistinguishable from one that did not
    // exist.
    for (const char* key : {"never", "gone"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(s.getBool(key));
        EXPECT_TRUE(s.getBool(key, true));
        EXPECT_EQ(s.getInt(key), 0);
        EXPECT_EQ(s.getInt(key, 42), 42);
        EXPECT_EQ(s.getString(key), "");
        EXPECT_EQ(s.getString(key, "x"), "x");
    }
    EXPECT_TRUE(s.all().empty());
}

TEST_F(SettingsTest, ReadsAFilePreparedByTheSqliteTool) {
    sqlite(
        std::string(kSchema) +
        "INSERT INTO settings VALUES ('wanguo', 1), ('BestScore', 12), ('DiceInfo', '{\"a\":1}'),"
        " ('ratio', 2.5), ('ключ', 'значение');");
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    EXPECT_TRUE(s.getBool("wanguo"));
    EXPECT_EQ(s.getInt("BestScore"), 12);
    EXPECT_EQ(s.getString("DiceInfo"), "{\"a\":1}");
    EXPECT_EQ(s.getString("ключ"), "значение");
    const ValueMap expected{{"BestScore", Value(12)},
                            {"DiceInfo", Value("{\"a\":1}")},
                            {"ratio", Value(2.5)},
                            {"wanguo", Value(1)},
                            {"ключ", Value("значение")}};
    EXPECT_EQ(s.all(), expected);
    // The sink keeps warnings and above, so a file prepared with this schema must open without
    // complaint, even with a real value the store has no setter for.
    EXPECT_TRUE(logged.empty());
}

TEST_F(SettingsTest, AllListsEveryKeyWithItsStoredType) {
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    s.setBool("effect", true);
    s.setInt("Qv_OpenTime", 1766400003);
    s.setString("enterBackTime", "1766400000");
    s.setString("temp", "x");
    s.remove("temp");
    // The bool is listed as the integer 1, while a string of digits stays a string: the listing
    // follows the stored type, not the look of the value.
    const ValueMap expected{{"Qv_OpenTime", Value(1766400003)},
                            {"effect", Value(1)},
                            {"enterBackTime", Value("1766400000")}};
    EXPECT_EQ(s.all(), expected);
}

TEST_F(SettingsTest, ReadsAValueWrittenAsAnotherType) {
    struct Case {
        const char* literal;  // SQL literal stored as the value
        int32_t asInt;        // read with fallback 7
        const char* asString;
        bool asBool;  // read with fallback true
    };
    // Integers are clamped to 32 bits and reals cut towards zero, so 2.75 reads as 2. Text is read
    // as a leading number, allowing spaces, a sign and trailing words; without digits the fallback
    // applies. The bool is true when the integer reading is not zero, which is why -0.5 is false.
    // As strings, numbers are printed in decimal and text is returned untouched, and an empty
    // string counts as present.
    const Case cases[] = {
        {"42", 42, "42", true},
        {"0", 0, "0", false},
        {"-3", -3, "-3", true},
        {"99999999999", INT32_MAX, "99999999999", true},
        {"-99999999999", INT32_MIN, "-99999999999", true},
        {"2.75", 2, "2.75", true},
        {"-0.5", 0, "-0.5", false},
        {"'17'", 17, "17", true},
        {"'0'", 0, "0", false},
        {"' -5 apples'", -5, " -5 apples", true},
        {"'+8'", 8, "+8", true},
        {"'99999999999999999999999'", INT32_MAX, "99999999999999999999999", true},
        {"'abc'", 7, "abc", true},
        {"''", 7, "", true},
        {"'1766400000'", 1766400000, "1766400000", true},
    };
    std::string sql = kSchema;
    // The literal is pasted into the SQL as it stands, so its own quotes decide whether the row
    // holds text or a number.
    for (size_t i = 0; i < std::size(cases); ++i)
        sql +=
            "INSERT INTO settings VALUES ('k" + std::to_string(i) + "', " + cases[i].literal + ");";
    sqlite(sql);
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].literal);
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(s.getInt(key, 7), cases[i].asInt);
        EXPECT_EQ(s.getString(key, "fallback"), cases[i].asString);
        EXPECT_EQ(s.getBool(key, true), cases[i].asBool);
    }
}

TEST_F(SettingsTest, KeysAndValuesWithQuotesAndUnicodeAreStoredVerbatim) {
    // The last key has its length spelled out, 10 bytes with the NUL in the middle, or it would be
    // cut to "nul".
    const std::vector<std::string> keys = {"it's",
                                           "say \"hi\"",
                                           "Robert'); DROP TABLE settings;--",
                                           "ключ",
                                           "🎲 dice",
                                           "is canDp updated",
                                           "%d%s\\n",
                                           std::string("nul\0inside", 10)};
    {
        Settings s;
        ASSERT_TRUE(s.open(dir.string()));
        for (const auto& k : keys) s.setString(k, "value of " + k);
    }
    // Byte for byte in the file, as other programs read it.
    std::vector<std::string> rows;
    // Hex keeps the NUL and the non-ASCII bytes intact on their way through the program's text
    // output.
    for (const auto& k : keys) rows.push_back(hex(k) + "|" + hex("value of " + k));
    // Sorting whole rows agrees with ORDER BY hex(key) only while no key is a prefix of another:
    // '|' sorts after the hex digits, whereas SQL puts the shorter key first. Keep this in mind
    // when adding keys.
    std::sort(rows.begin(), rows.end());
    std::string expected;
    for (const auto& r : rows) expected += r + "\n";
    EXPECT_EQ(sqlite("SELECT hex(key), hex(value) FROM settings ORDER BY hex(key);"), expected);

    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    for (const auto& k : keys) EXPECT_EQ(s.getString(k), "value of " + k) << hex(k);
    // The count shows that no two keys were merged, for instance by being cut at a NUL.
    EXPECT_EQ(s.all().size(), keys.size());
}

// Each damaged file is set aside with its bytes intact, logged, and a fresh store works.
TEST_F(SettingsTest, DamagedFileIsSetAsideAndAFreshStoreTakesItsPlace) {
    struct Case {
        const char* name;
        // The fixture is passed in, so the table's lambdas need no captures.
        std::function<void(SettingsTest&)> damage;
    };
    const Case cases[] = {
        {"random bytes",
         [](SettingsTest& t) {
             // The fixed seed gives the same bytes on each run.
             std::mt19937 gen(1);
             std::string bytes(4096, '\0');
             for (char& c : bytes) c = char(gen());
             writeFile(t.db, bytes);
         }},
        {"foreign settings table",
         [](SettingsTest& t) {
             // The table has the right name but other columns, so finding a table called settings
             // is not enough to accept a file.
             t.sqlite(
                 "CREATE TABLE settings (id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
                 "INSERT INTO settings (name, data) VALUES ('volume', x'0102');");
         }},
        // Once taken over silently: a settings table was added to someone else's database.
        {"a database without a settings table",
         [](SettingsTest& t) {
             t.sqlite(
                 "CREATE TABLE scores (player TEXT, points INTEGER);"
                 "INSERT INTO scores VALUES ('ann', 3);");
         }},
        {"a database holding only a view",
         [](SettingsTest& t) { t.sqlite("CREATE VIEW v AS SELECT 1 AS one;"); }},
        {"settings with an integer key",
         [](SettingsTest& t) {
             // Both column names are right here; the type of the key is what sets the file apart.
             t.sqlite("CREATE TABLE settings (key INTEGER PRIMARY KEY, value);");
         }},
        {"settings is a view",
         [](SettingsTest& t) {
             t.sqlite("CREATE VIEW settings AS SELECT 'a' AS key, 1 AS value;");
         }},
        {"truncated database",
         [](SettingsTest& t) {
             // 400 rows of 100 hex characters fill many pages, so cutting the file loses real
             // content.
             t.sqlite(
                 std::string(kSchema) +
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                 " INSERT INTO settings SELECT 'key' || i, hex(randomblob(50)) FROM n;");
             // The first half keeps a valid database header, so the damage shows only further in.
             // The extra 100 bytes make the cut fall inside a page.
             fs::resize_file(t.db, fs::file_size(t.db) / 2 - 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty directory for each case makes the aside file number start at 1 again.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        logged.clear();
        c.damage(*this);
        // Taken before opening, since open moves this file away and puts a new one under its name.
        const std::string original = readFile(db);
        ASSERT_FALSE(original.empty());

        Settings s;
        // Damage is not a failure to the caller: open succeeds with an empty store.
        EXPECT_TRUE(s.open(dir.string()));
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(readFile(dir / "settings.db.damaged-1"), original);
        EXPECT_TRUE(loggedContaining("settings.db.damaged-1")) << (logged.empty() ? "" : logged[0]);
        EXPECT_TRUE(s.all().empty());
        s.setInt("BestScore", 5);
        s.close();

        Settings again;
        ASSERT_TRUE(again.open(dir.string()));
        EXPECT_EQ(again.getInt("BestScore"), 5);
        // The second open found a healthy file, so it set nothing more aside.
        EXPECT_EQ(entries(), (std::vector<std::string>{"settings.db", "settings.db.damaged-1"}));
    }
}

TEST_F(SettingsTest, AnEmptyDatabaseIsTakenAsTheStore) {
    sqlite("PRAGMA user_version = 7;");  // a valid database file with no table at all
    ASSERT_TRUE(fs::exists(db));
    Settings s;
    ASSERT_TRUE(s.open(dir.string()));
    s.setInt("BestScore", 3);
    EXPECT_EQ(s.getInt("BestScore"), 3);
    EXPECT_EQ(entries(), (std::vector<std::string>{"settings.db"}));
    EXPECT_FALSE(loggedContaining("damaged"));
}

TEST_F(SettingsTest, TwoDamagedOpensNeverOverwriteAnEarlierAsideFile) {
    writeFile(
        db,
        "first damaged file, not a database at all.............................................");
    {
        Settings s;
        ASSERT_TRUE(s.open(dir.string()));
    }
    // The first open left a healthy store under this name; it is overwritten so that the next open
    // meets damage again while the name ending in -1 is taken.
    writeFile(
        db,
        "second damaged file, also not a database.............................................");
    {
        Settings s;
        ASSERT_TRUE(s.open(dir.string()));
    }
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1").substr(0, 5), "first");
    EXPECT_EQ(readFile(dir / "settings.db.damaged-2").substr(0, 6), "second");
    EXPECT_EQ(entries(), (std::vector<std::string>{"settings.db", "settings.db.damaged-1",
                                                   "settings.db.damaged-2"}));
}

TEST_F(SettingsTest, UnopenedStoreKeepsWritesInMemoryOnly) {
    Settings s;
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.getInt("BestScore", 3), 3);
    s.setInt("BestScore", 9);
    s.setString("name", "x");
    s.setBool("flag", true);
    // A removal without a file works on memory too, and the later read gets its fallback.
    s.remove("name");
    EXPECT_EQ(s.getInt("BestScore"), 9);
    EXPECT_TRUE(s.getBool("flag"));
    EXPECT_EQ(s.getString("name", "gone"), "gone");
    EXPECT_EQ(s.all(), (ValueMap{{"BestScore", Value(9)}, {"flag", Value(1)}}));
    // Five calls changed the store by now, counting the three sets, the removal and the read
    // before them as use of an unopened store; the warning came once.
    EXPECT_EQ(logged.size(), 1u);  // logged once, not per write
    EXPECT_TRUE(entries().empty());

    // Opening replaces the in-memory values with the file's, and says so.
    sqlite(std::string(kSchema) + "INSERT INTO settings VALUES ('BestScore', 20);");
    ASSERT_TRUE(s.open(dir.string()));
    EXPECT_EQ(s.getInt("BestScore"), 20);
    // The file's values replace those in memory and are not merged with them: BestScore turns from
    // 9 to 20 and the flag is gone.
    EXPECT_FALSE(s.getBool("flag"));
    EXPECT_TRUE(loggedContaining("dropped"));
    s.close();
    // Closing forgets the loaded values, so the read falls back to 0 instead of the 20 in the
    // file.
    EXPECT_EQ(s.getInt("BestScore"), 0);
}

TEST_F(SettingsTest, UnusableDirectoryKeepsTheStoreWorkingInMemory) {
    // An ordinary file stands where the directory should be, so no database can be created below
    // it.
    const fs::path notADir = dir / "plain-file";
    writeFile(notADir, "x");
    Settings s;
    EXPECT_FALSE(s.open(notADir.string()));
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(logged.empty());
    s.setInt("k", 4);
    EXPECT_EQ(s.getInt("k"), 4);
    // The failed open must leave the file in its way untouched.
    EXPECT_EQ(readFile(notADir), "x");

    // A failed open keeps what was written in memory.
    EXPECT_FALSE(s.open(notADir.string()));
    // Only a successful open replaces the values in memory.
    EXPECT_EQ(s.getInt("k"), 4);
}

TEST_F(SettingsTest, OpenCreatesTheDataDirectory) {
    // Two levels are missing, so creating just the last directory would fail.
    const fs::path nested = dir / "a" / "b";
    Settings s;
    ASSERT_TRUE(s.open(nested.string()));
    s.setBool("wanguo", true);
    EXPECT_TRUE(fs::is_regular_file(nested / "settings.db"));
}

}  // namespace
