// File services on real files in a fresh temporary directory per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/FileUtils.h"
#include "base/Log.h"

namespace fs = std::filesystem;
using stage::FileUtils;

namespace {

// Writes directly to disk, without going through the FileUtils under test, so a test can change
// files without that object being told. Missing parent folders are created and an existing file is
// replaced.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives each test a private directory with a resource root and a writable directory side by side,
// and a FileUtils pointed at both. Warnings and errors are collected in logged, so a test can
// check that a failure was reported. No search paths are set here; until a test sets some,
// relative names are looked up in the resource root only.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a modifiable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/pipfuse-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        root = tmp / "resources";
        writable = tmp / "data";
        fs::create_directories(root);
        // Both paths are passed with a trailing slash on purpose; the first test checks that it is
        // dropped.
        files.setResourceRoot(root.string() + "/");
        files.setWritablePath(writable.string() + "/");
        stage::Log::setSink([this](stage::LogLevel level, const std::string& line) {
            if (level >= stage::LogLevel::Warn) logged.push_back(line);
        });
    }
    void TearDown() override {
        // The sink captures this fixture and would outlive it, so it is taken out before the
        // fixture is destroyed.
        stage::Log::setSink({});
        std::error_code ec;
        // The error_code form keeps a failed clean-up from throwing out of the tear-down.
        fs::remove_all(tmp, ec);
    }

    // Lists everything below dir, folders included, relative to it. The result is sorted because
    // directory iteration has no defined order, so tests can compare it with a full expected list
    // and notice one stray file.
    std::vector<std::string> listing(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            names.push_back(fs::relative(e.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    FileUtils files;  // a fresh instance, not the process-wide one
    fs::path tmp, root, writable;
    std::vector<std::string> logged;
};

TEST_F(FileUtilsTest, RootAndWritablePathHaveNoTrailingSeparator) {
    EXPECT_EQ(files.resourceRoot(), root.string());
    EXPECT_EQ(files.writablePath(), writable.string());
    EXPECT_TRUE(fs::is_directory(writable));  // created when set
}

TEST_F(FileUtilsTest, FirstSearchPathEntryHoldingTheNameWins) {
    // Each file holds the place it is in, so a read shows which copy was found.
    for (const char* f : {"ui1/both.png", "res/both.png", "res/only-res.png", "res/shadowed.txt",
                          "ui1/dice1_1.png", "top-level.txt"})
        writeFile(root / f, std::string("resources/") + f);
    for (const char* f : {"shadowed.txt", "downloaded.ccbi", "QvRes/ad1/ad.ccbi"})
        writeFile(writable / f, std::string("data/") + f);
    writeFile(tmp / "elsewhere.txt", "elsewhere.txt");
    // Relative entries lie below the resource root, while the writable directory is given as an
    // absolute path. No img_single folder exists here, so a missing entry has to be passed over
    // without harm.
    files.setSearchPaths({"img_single", "ui1", "res", writable.string()});

    struct Case {
        std::string name;
        std::string found;  // below the temporary directory; empty when the name is nowhere
    };
    const Case cases[] = {
        {"both.png", "resources/ui1/both.png"},          // in two folders: the earlier one
        {"only-res.png", "resources/res/only-res.png"},  // only in a later folder
        {"shadowed.txt", "resources/res/shadowed.txt"},  // the writable directory comes last
        {"downloaded.ccbi", "data/downloaded.ccbi"},     // only in the writable directory
        {"QvRes/ad1/ad.ccbi", "data/QvRes/ad1/ad.ccbi"},
        {"ui1/dice1_1.png", "resources/ui1/dice1_1.png"},     // carries its folder: root fallback
        {"top-level.txt", "resources/top-level.txt"},         // the root itself, after every entry
        {(tmp / "elsewhere.txt").string(), "elsewhere.txt"},  // absolute: as it is
        {(tmp / "absent.txt").string(), ""},
        {"absent.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty case is kept apart because joining the temporary directory with an empty name
        // would give a directory path instead of an empty string.
        const std::string expected = c.found.empty() ? "" : (tmp / c.found).string();
        EXPECT_EQ(files.fullPathForFilename(c.name), expected);
        // Path, existence and contents are checked for the same name, so the three calls cannot
        // disagree about which copy wins.
        EXPECT_EQ(files.isFileExist(c.name), !c.found.empty());
        if (!c.found.empty()) {
            EXPECT_EQ(files.readText(c.name), c.found);
        }
    }
}

TEST_F(FileUtilsTest, ReadTextComesFromTheWinningFolder) {
    writeFile(root / "ui1/both.png", "from ui1");
    writeFile(root / "res/both.png", "from res");
    files.setSearchPaths({"ui1", "res"});
    EXPECT_EQ(files.readText("both.png"), "from ui1");
    files.setSearchPaths({"res", "ui1"});  // order, not names, decides
    EXPECT_EQ(files.readText("both.png"), "from res");
    // With no entries left only the root itself is searched: a name that carries its folder is
    // still found, a bare one is not.
    files.setSearchPaths({});
    EXPECT_EQ(files.readText("ui1/both.png"), "from ui1");
    EXPECT_EQ(files.readText("both.png"), std::nullopt);
}

// Lookups below the resource root are remembered; these are the changes that must still show.
TEST_F(FileUtilsTest, RememberedLookupsFollowTheChangesThatMatter) {
    writeFile(root / "res/pic.png", "resources/res/pic.png");
    // The absolute writable entry stands between two relative ones, so a new file there has to
    // override an answer already remembered for "res".
    files.setSearchPaths({"ui1", writable.string(), "res"});
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string name;
        std::string found;  // below the temporary directory; empty when nowhere
    };
    // The steps run in order on the same object, each starting from the files and remembered
    // answers the previous one left, so they can't be reordered or run alone. The answer for
    // pic.png moves from res to the writable copy, back to res, stays there while the new ui1 copy
    // is unannounced, changes to ui1 after the purge, returns to res, and ends below the other
    // root.
    const Case cases[] = {
        {"first lookups", [] {}, "pic.png", "resources/res/pic.png"},
        {"a miss first", [] {}, "late.png", ""},
        // A download lands in the writable entry, which comes before "res".
        {"a file appears in an absolute entry",
         [&] { writeFile(writable / "pic.png", "data/pic.png"); }, "pic.png", "data/pic.png"},
        {"a file appears after a remembered miss",
         [&] { writeFile(writable / "late.png", "data/late.png"); }, "late.png", "data/late.png"},
        {"it goes again", [&] { EXPECT_TRUE(files.removeFile("pic.png")); }, "pic.png",
         "resources/res/pic.png"},
        // Someone else adds a resource: remembered until told.
        {"a resource appears unannounced",
         [&] { writeFile(root / "ui1/pic.png", "resources/ui1/pic.png"); }, "pic.png",
         "resources/res/pic.png"},
        {"purged", [&] { files.purgeCachedEntries(); }, "pic.png", "resources/ui1/pic.png"},
        {"a resource goes, paths set again",
         [&] {
             // Removed behind the object's back, so it is setting the paths again, even to the
             // same list, that makes the lookup fresh.
             fs::remove(root / "ui1/pic.png");
             files.setSearchPaths(files.searchPaths());
         },
         "pic.png", "resources/res/pic.png"},
        {"another root",
         [&] {
             writeFile(tmp / "other/res/pic.png", "other/res/pic.png");
             files.setResourceRoot((tmp / "other").string());
         },
         "pic.png", "other/res/pic.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Asks twice, so that an answer given from memory is checked as well as the first one
        // after the change.
        for (int again = 0; again < 2; ++again) {
            const std::string expected = c.found.empty() ? "" : (tmp / c.found).string();
            EXPECT_EQ(files.fullPathForFilename(c.name), expected);
            EXPECT_EQ(files.isFileExist(c.name), !c.found.empty());
            if (!c.found.empty()) {
                EXPECT_EQ(files.readText(c.name), c.found);
            }
        }
    }
}

TEST_F(FileUtilsTest, WritesBelowTheRootAreSeenAtOnce) {
    // A writable directory inside the resource root: this object's own changes drop what it
    // remembered there.
    files.setWritablePath((root / "res").string());
    files.setSearchPaths({"res"});
    // Asked before the write on purpose: it gives the object a miss to remember, which would hide
    // the new file if the write did not drop it. The checks on the directory "made" follow the
    // same pattern.
    EXPECT_FALSE(files.isFileExist("new.txt"));
    ASSERT_TRUE(files.writeBytesAtomically("new.txt", "n", 1));
    EXPECT_TRUE(files.isFileExist("new.txt"));
    EXPECT_TRUE(files.removeFile("new.txt"));
    EXPECT_FALSE(files.isFileExist("new.txt"));
    EXPECT_FALSE(files.isDirectoryExist("made"));
    EXPECT_TRUE(files.createDirectory("made"));
    EXPECT_TRUE(files.isDirectoryExist("made"));
    EXPECT_TRUE(files.removeDirectory("made"));
    EXPECT_FALSE(files.isDirectoryExist("made"));
}

TEST_F(FileUtilsTest, FilesAndDirectoriesAreToldApart) {
    writeFile(root / "res/stationPoints.plist", "x");
    files.setSearchPaths({"res"});
    EXPECT_TRUE(files.isFileExist("stationPoints.plist"));
    EXPECT_FALSE(files.isDirectoryExist("stationPoints.plist"));
    EXPECT_TRUE(files.isDirectoryExist("res"));  // through the root fallback
    EXPECT_FALSE(files.isFileExist("res"));
    EXPECT_TRUE(files.isDirectoryExist(writable.string()));
    EXPECT_FALSE(files.isDirectoryExist((tmp / "absent").string()));
}

TEST_F(FileUtilsTest, CreatesAndRemovesDirectoriesBelowTheWritableDirectory) {
    EXPECT_TRUE(files.createDirectory("QvRes/ad1/pics"));  // relative: below the writable dir
    EXPECT_TRUE(fs::is_directory(writable / "QvRes/ad1/pics"));
    EXPECT_TRUE(files.createDirectory("QvRes/ad1/pics"));  // already there
    const fs::path absolute = tmp / "abs" / "deep";
    EXPECT_TRUE(files.createDirectory(absolute.string()));
    EXPECT_TRUE(fs::is_directory(absolute));

    writeFile(writable / "QvRes/ad1/pics/a.png", "a");
    writeFile(writable / "QvRes/ad1/layout.ccbi", "b");
    writeFile(writable / "blocker", "file in the way");
    // A plain file stands where the parent folder would have to be, so the directory can't be
    // made; the call returns false and logs instead of throwing.
    EXPECT_FALSE(files.createDirectory("blocker/sub"));
    EXPECT_FALSE(logged.empty());

    EXPECT_FALSE(files.removeFile("QvRes/ad1"));  // a directory is not removed as a file
    EXPECT_TRUE(fs::is_directory(writable / "QvRes/ad1"));
    EXPECT_TRUE(files.removeFile("QvRes/ad1/layout.ccbi"));
    EXPECT_FALSE(fs::exists(writable / "QvRes/ad1/layout.ccbi"));
    // Removing something that is not there counts as failure, for files here and for directories
    // further down.
    EXPECT_FALSE(files.removeFile("QvRes/ad1/layout.ccbi"));  // already gone

    EXPECT_FALSE(files.removeDirectory("blocker"));  // a file is not removed as a directory
    EXPECT_TRUE(fs::exists(writable / "blocker"));
    EXPECT_TRUE(files.removeDirectory("QvRes"));  // recursively, files included
    EXPECT_FALSE(fs::exists(writable / "QvRes"));
    EXPECT_FALSE(files.removeDirectory("QvRes"));
    // Absolute paths are taken as they are, also outside the writable directory. Removing "abs"
    // takes "deep" with it.
    EXPECT_TRUE(files.removeDirectory(absolute.parent_path().string()));
    EXPECT_FALSE(fs::exists(absolute.parent_path()));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // The 16 also takes in the literal's closing zero: 15 written characters plus that one.
    const std::string bytes("\x89PNG\0\r\n\x1a binary", 16);
    // Neither QvRes nor ad1 exists yet, so the write has to create the folders on the way to its
    // target.
    ASSERT_TRUE(files.writeBytesAtomically("QvRes/ad1/pic.png", bytes.data(), bytes.size()));
    // Read by absolute path because this test sets no search paths, and a relative name would be
    // looked for below the resource root only.
    EXPECT_EQ(files.readText((writable / "QvRes/ad1/pic.png").string()), bytes);

    const std::string shorter = "short";
    // A shorter second write shows that the file is replaced whole; writing over the old bytes
    // would leave their tail behind.
    ASSERT_TRUE(files.writeBytesAtomically("QvRes/ad1/pic.png", shorter.data(), shorter.size()));
    EXPECT_EQ(files.readText((writable / "QvRes/ad1/pic.png").string()), shorter);
    // Zero bytes are a valid write and leave an empty file, not a failure.
    ASSERT_TRUE(files.writeBytesAtomically("empty", "", 0));
    EXPECT_EQ(fs::file_size(writable / "empty"), 0u);

    // The complete listing is compared, so a temporary left in any folder would show as an extra
    // name.
    EXPECT_EQ(listing(writable),
              (std::vector<std::string>{"QvRes", "QvRes/ad1", "QvRes/ad1/pic.png", "empty"}));
}

TEST_F(FileUtilsTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporary) {
    writeFile(writable / "blocker", "a file where a folder should be");
    // The parent is a file, so this fails before the target can be reached.
    EXPECT_FALSE(files.writeBytesAtomically("blocker/x.bin", "x", 1));
    EXPECT_FALSE(logged.empty());

    // The target is a directory: the rename fails after the temporary was written.
    fs::create_directories(writable / "dir-target" / "child");
    // A file cannot be renamed over a directory. The child inside shows that the directory was
    // left intact, and the listing below that the temporary was cleared away.
    EXPECT_FALSE(files.writeBytesAtomically("dir-target", "x", 1));
    EXPECT_TRUE(fs::is_directory(writable / "dir-target" / "child"));
    EXPECT_EQ(listing(writable),
              (std::vector<std::string>{"blocker", "dir-target", "dir-target/child"}));
}

TEST_F(FileUtilsTest, ReadingAMissingFileIsLoggedWithItsName) {
    // A missing file gives nullopt, which keeps it apart from a file that exists and is empty.
    EXPECT_EQ(files.readText("nowhere.plist"), std::nullopt);
    EXPECT_EQ(files.readBytes("nowhere.plist"), std::nullopt);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("nowhere.plist"), std::string::npos);
}

TEST_F(FileUtilsTest, ReadBytesGivesTheExactBytes) {
    // The first byte is zero, so without the length the string would be empty. The last one checks
    // that bytes come back unsigned, as 255 and not -1.
    const std::string bytes("\0\1\2\xff", 4);
    writeFile(root / "raw.bin", bytes);
    auto got = files.readBytes("raw.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (std::vector<uint8_t>{0, 1, 2, 255}));
}

}  // namespace
