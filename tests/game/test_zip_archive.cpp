// The archive unpacker on real zip files made at test time (tests/fixtures/make_zip.py).
// Each archive sits in <scratch>/x/, so "outside its directory" is anything else in <scratch>.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "ZipArchive.h"
#include "base/Log.h"
#include "fixtures/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// One archive entry as handed to make_zip.py. `data` is the content, or the link target when the
// kind is "symlink".
struct Entry {
    std::string name;
    std::string data;
    std::string kind = "file";  // "file", "dir" or "symlink"
    int64_t size = -1;          // >= 0: that many zero bytes, deflated
};

// The fixture has the same name as the class it tests, so inside this namespace the real one is
// written ::ZipArchive. Results are judged by the whole tree under the scratch directory and by
// the collected warnings, not just by the return value.
class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            if (level >= stage::LogLevel::Warn) warnings_.push_back(line);
        });
    }
    // The sink captures `this`; left installed, it would push lines into a fixture that no longer
    // exists.
    void TearDown() override { stage::Log::setSink(nullptr); }

    // Writes <scratch>/x/ad.zip (or `file`) from the entries; "damage" names an entry to spoil.
    std::string makeZip(const std::vector<Entry>& entries, const std::string& damage = "",
                        int count = 0, const std::string& file = "ad.zip") {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("entries");
        w.StartArray();
        for (const auto& e : entries) {
            w.StartObject();
            w.Key("name");
            // Passed with its length, so a name with a NUL inside arrives whole; c_str() would cut
            // it there.
            w.String(e.name.data(), rapidjson::SizeType(e.name.size()));
            w.Key("data");
            w.String(e.data.c_str());
            w.Key("kind");
            w.String(e.kind.c_str());
            if (e.size >= 0) {
                w.Key("size");
                w.Int64(e.size);
            }
            w.EndObject();
        }
        w.EndArray();
        w.Key("damage");
        w.String(damage.c_str());
        // Asks the script for that many generated entries, which spares the cap test a list of its
        // own.
        w.Key("count");
        w.Int(count);
        w.EndObject();
        const std::string desc = scratch_ / "desc.json";
        testsupport::writeFile(desc, buffer.GetString());
        const std::string zip = dir_ + "/" + file;
        // EXPECT and not ASSERT: gtest's fatal checks return without a value and do not compile in
        // a function that returns a string.
        EXPECT_EQ(testsupport::run({"python3", testsupport::fixture("make_zip.py"), zip, desc}), 0);
        // Removed again, so tree() lists just the archive and what unpacking left behind.
        fs::remove(desc);
        return zip;
    }

    // Every path below the scratch directory, relative to it.
    std::set<std::string> tree() const {
        std::set<std::string> out;
        for (const auto& p : fs::recursive_directory_iterator(scratch_.path()))
            out.insert(fs::relative(p.path(), scratch_.path()).string());
        return out;
    }

    testsupport::TempDir scratch_;
    // Built from scratch_, so it must stay declared after it.
    std::string dir_ = scratch_ / "x";
    std::vector<std::string> warnings_;
    ::ZipArchive unpacker_;
};

TEST_F(ZipArchive, UnpacksNextToItselfAndDeletesTheArchive) {
    fs::create_directories(dir_ + "/pack");
    testsupport::writeFile(dir_ + "/pack/a.png", "old picture");
    // Covers a file that gets replaced, backslashes taken as separators, parent folders without
    // entries of their own and an empty file. The whole tree is compared below, so a leftover
    // temporary file would fail the test too.
    const std::string zip = makeZip({
        {"pack/", "", "dir"},
        {"pack/a.png", "PNG picture"},
        {"QvIconAd_x.ccbi", "{}"},
        {"res\\ui\\c.png", "backslash separated"},  // no directory entries for res/ or res/ui/
        {"empty.txt", ""},
    });
    EXPECT_TRUE(unpacker_.decompress(zip));
    EXPECT_EQ(testsupport::readFile(dir_ + "/pack/a.png"), "PNG picture");
    EXPECT_EQ(testsupport::readFile(dir_ + "/QvIconAd_x.ccbi"), "{}");
    EXPECT_EQ(testsupport::readFile(dir_ + "/res/ui/c.png"), "backslash separated");
    EXPECT_FALSE(fs::exists(zip));
    const std::set<std::string> expected = {
        "x",     "x/pack",   "x/pack/a.png",   "x/QvIconAd_x.ccbi",
        "x/res", "x/res/ui", "x/res/ui/c.png", "x/empty.txt"};
    EXPECT_EQ(tree(), expected);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(ZipArchive, PathWithoutSeparatorFailsWithoutTouchingFiles) {
    makeZip({{"a.txt", "a"}});
    const std::set<std::string> before = tree();
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);  // so that "ad.zip" alone would name a real archive
    const bool ok = unpacker_.decompress("ad.zip");
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(cwd);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(ZipArchive, ArchiveThatCannotBeReadFails) {
    // The source for the truncated case. A zip keeps its central directory at the end, so a cut
    // after 2500 bytes loses it although the start of the file is intact.
    const std::string zip = makeZip({{"pack/a.png", std::string(4000, 'p')}, {"pack/b.png", "b"}});
    struct Case {
        const char* what;
        std::string file;
        std::string content;  // written over the file; empty: leave it missing
    } cases[] = {
        {"missing", dir_ + "/none.zip", ""},
        {"not a zip", dir_ + "/junk.zip", "this is not an archive"},
        {"truncated", dir_ + "/cut.zip", testsupport::readFile(zip).substr(0, 2500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.content.empty()) testsupport::writeFile(c.file, c.content);
        warnings_.clear();
        EXPECT_FALSE(unpacker_.decompress(c.file));
        EXPECT_FALSE(warnings_.empty());
        EXPECT_EQ(fs::exists(c.file), !c.content.empty()) << "a failed archive is kept";
        EXPECT_FALSE(fs::exists(dir_ + "/pack"));
    }
}

TEST_F(ZipArchive, UnsafeEntryFailsThereAndWritesNothingOutside) {
    // Used as an entry name and as a link target: an absolute path outside x/ but still in the
    // scratch directory, so a file that escapes shows up in tree().
    const std::string outside = scratch_ / "evil";
    struct Case {
        const char* what;
        Entry bad;
    } cases[] = {
        {"climbing", {"../evil", "x"}},
        {"absolute", {outside, "x"}},
        {"climbing from a folder", {"a/../../evil", "x"}},
        {"climbing with backslashes", {"..\\evil", "x"}},
        {"mixed separators", {"a\\..\\../evil", "x"}},
        {"drive letter", {"C:evil", "x"}},
        {"drive letter path", {"C:\\evil", "x"}},
        {"symbolic link", {"link", "..", "symlink"}},
        {"symbolic link to a file", {"pack/link", outside, "symlink"}},
        {"dot component", {"./evil", "x"}},
        {"empty component", {"a//evil", "x"}},
        {"NUL in the name", {std::string("bad\0name.txt", 12), "x"}},
        {"name longer than the buffer", {std::string(600, 'n'), "x"}},
        {"settings store", {"settings.db", "x"}},
        {"settings journal", {"settings.db-journal", "x"}},
        {"settings log", {"settings.db-wal", "x"}},
        {"another archive", {"0.zip", "x"}},
        {"climbing directory", {"../evil/", "", "dir"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad entry sits between two good ones. As good.txt must be absent too, nothing may be
        // put in place before the whole archive has been accepted. Each case overwrites the ad.zip
        // kept from the failure before.
        const std::string zip = makeZip({{"good.txt", "good"}, c.bad, {"after.txt", "after"}});
        warnings_.clear();
        EXPECT_FALSE(unpacker_.decompress(zip));
        EXPECT_EQ(warnings_.size(), 1u);
        // Nothing of the archive appears, not even the entry before; the zip is kept.
        const std::set<std::string> expected = {"x", "x/ad.zip"};
        EXPECT_EQ(tree(), expected);
    }
}

TEST_F(ZipArchive, ExistingLinkOnTheWayIsNotFollowed) {
    fs::create_directories(scratch_ / "outside");
    fs::create_directory_symlink(scratch_ / "outside", dir_ + "/pack");
    // The entry name is harmless in itself; the refusal has to come from what is on disk, where
    // x/pack is a link out of the directory.
    const std::string zip = makeZip({{"pack/a.png", "PNG"}});
    EXPECT_FALSE(unpacker_.decompress(zip));
    EXPECT_TRUE(fs::is_empty(scratch_ / "outside"));
    EXPECT_TRUE(fs::exists(zip));
}

TEST_F(ZipArchive, DamagedEntryLeavesNoFileUnderItsName) {
    fs::create_directories(dir_ + "/pack");
    testsupport::writeFile(dir_ + "/pack/b.png", "previous b");
    // The damage is in the second of three entries. pack/a.png comes first and is intact, yet it
    // must not appear, and the b.png already there has to keep its content: a failed archive
    // changes nothing, not even in part.
    const std::string zip = makeZip(
        {{"pack/a.png", "first"}, {"pack/b.png", std::string(20000, 'b')}, {"pack/c.png", "third"}},
        "pack/b.png");
    EXPECT_FALSE(unpacker_.decompress(zip));
    EXPECT_EQ(testsupport::readFile(dir_ + "/pack/b.png"), "previous b");
    const std::set<std::string> expected = {"x", "x/ad.zip", "x/pack", "x/pack/b.png"};
    EXPECT_EQ(tree(), expected) << "no temporary file may stay behind";
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("pack/b.png"), std::string::npos) << warnings_[0];
}

TEST_F(ZipArchive, EntryCountIsCapped) {
    const std::string tooMany = makeZip({}, "", int(::ZipArchive::kMaxEntries) + 1);
    EXPECT_FALSE(unpacker_.decompress(tooMany));
    EXPECT_EQ(tree(), (std::set<std::string>{"x", "x/ad.zip"}));

    // The cap itself is allowed, one more is not. This archive replaces the refused one under the
    // same name and is deleted on success, which leaves x plus one path per entry.
    const std::string atTheCap = makeZip({}, "", int(::ZipArchive::kMaxEntries));
    EXPECT_TRUE(unpacker_.decompress(atTheCap));
    EXPECT_EQ(tree().size(), 1 + ::ZipArchive::kMaxEntries);
    EXPECT_EQ(testsupport::readFile(dir_ + "/n0999"), "x");
}

TEST_F(ZipArchive, UnpackedSizeIsCapped) {
    const int64_t cap = int64_t(::ZipArchive::kMaxUnpackedBytes);
    // Each entry alone is below the cap; with an even cap the two exceed it by one byte, so the
    // limit has to apply to the sum over the archive.
    const std::string zip =
        makeZip({{"first.bin", "", "file", cap / 2}, {"second.bin", "", "file", cap / 2 + 1}});
    EXPECT_FALSE(unpacker_.decompress(zip));
    // Refused half way: the first half never reaches the directory (six such archives once
    // left 384 MiB behind).
    EXPECT_EQ(tree(), (std::set<std::string>{"x", "x/ad.zip"}));
}

TEST_F(ZipArchive, TheDirectoryHoldsABoundedTotalOfUnpackedFiles) {
    // The numbers rely on a directory total of twice the archive cap. Two files of cap - 1 bytes
    // then leave 2 bytes free, so the 4 bytes of three.bin no longer fit.
    const int64_t each = int64_t(::ZipArchive::kMaxUnpackedBytes) - 1;
    EXPECT_TRUE(unpacker_.decompress(makeZip({{"one.bin", "", "file", each}}, "", 0, "1.zip")));
    // The store and downloads in progress do not count; replaced files count once.
    testsupport::writeFile(dir_ + "/settings.db", std::string(4096, 's'));
    EXPECT_TRUE(unpacker_.decompress(makeZip({{"one.bin", "", "file", each}}, "", 0, "2.zip")));
    // If the 4096 bytes of settings.db were counted, or one.bin twice, this archive would already
    // be refused.
    EXPECT_TRUE(unpacker_.decompress(makeZip({{"two.bin", "", "file", each}}, "", 0, "3.zip")));
    warnings_.clear();
    EXPECT_FALSE(unpacker_.decompress(makeZip({{"three.bin", "0123"}}, "", 0, "4.zip")));
    ASSERT_EQ(warnings_.size(), 1u);
    // The limit is spelled out in digits, so a change to the directory total has to be made here
    // as well.
    EXPECT_NE(warnings_[0].find("more than 134217728"), std::string::npos) << warnings_[0];
    EXPECT_EQ(tree(),
              (std::set<std::string>{"x", "x/one.bin", "x/two.bin", "x/settings.db", "x/4.zip"}));
}

TEST_F(ZipArchive, LeftoversOfAKilledUnpackingAreRemoved) {
    // Leftovers are known by their name prefix: .unpack- directories go with their contents and
    // .unzip- files go too, while unpacked files and the settings store stay.
    fs::create_directories(dir_ + "/.unpack-a1b2c3/pack");
    testsupport::writeFile(dir_ + "/.unpack-a1b2c3/pack/a.png", "half");
    testsupport::writeFile(dir_ + "/.unzip-x9y8z7", "half a file");
    testsupport::writeFile(dir_ + "/QvIconAd_x.ccbi", "{}");
    testsupport::writeFile(dir_ + "/settings.db", "store");
    ::ZipArchive::removeScratch(dir_);
    EXPECT_EQ(tree(), (std::set<std::string>{"x", "x/QvIconAd_x.ccbi", "x/settings.db"}));
}

TEST_F(ZipArchive, IsSafeEntryName) {
    // Dots are refused as whole components, so a..b, ..a and ... pass. One closing slash marks a
    // directory, but a closing backslash is refused. The longest name accepted has 511 bytes. The
    // settings store with its journal and log, and names ending in .zip, are refused in subfolders
    // and in other letter case too, while settings.dbx and a.zipx pass.
    const std::pair<std::string, bool> cases[] = {
        {"a.png", true},
        {"pack/", true},
        {"pack/a.png", true},
        {"pack\\a.png", true},
        {".hidden", true},
        {"a..b", true},
        {"..a", true},
        {"...", true},
        {"settings.dbx", true},
        {"a.zipx", true},
        {"zip", true},
        {std::string(511, 'n'), true},
        {"", false},
        {"/x", false},
        {"\\x", false},
        {"..", false},
        {".", false},
        {"../x", false},
        {"..\\x", false},
        {"a/../b", false},
        {"a/..", false},
        {"./a", false},
        {"a/./b", false},
        {"a//b", false},
        {"a//", false},
        {"a\\", false},
        {"/", false},
        {"C:x", false},
        {"c:\\x", false},
        {std::string("a\0b", 3), false},
        {std::string(512, 'n'), false},
        {"settings.db", false},
        {"settings.db-journal", false},
        {"settings.db-wal", false},
        {"sub/Settings.DB", false},
        {"ad.zip", false},
        {"pack/b.ZIP", false},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(::ZipArchive::isSafeEntryName(name), safe) << '"' << name << '"';
    }
}

}  // namespace
