// The program's resource folder from where it runs: a build tree's beside it, an install's
// relative to it (a staged or moved tree) and then the prefix's, never the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "InstallDirs.h"
#include "InstallLayout.h"
#include "fixtures/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* what;
    std::vector<std::string> dirs;   // made under the scratch root
    std::vector<std::string> files;  // plain files under the scratch root
    std::string expected;            // under the scratch root
};

TEST(InstallLayout, TakesTheFirstExistingFolderInOrder) {
    const std::vector<Case> cases = {
        {"a build tree wins over an install beside it",
         {"usr/bin/resources", "usr/share/pipfuse", "opt/pipfuse"},
         {},
         "usr/bin/resources"},
        {"an install found relative to the program",
         {"usr/bin", "usr/share/pipfuse", "opt/pipfuse"},
         {},
         "usr/share/pipfuse"},
        {"a file of the folder's name does not count",
         {"usr/bin", "usr/share/pipfuse"},
         {"usr/bin/resources"},
         "usr/share/pipfuse"},
        {"the prefix's folder when nothing is beside the program",
         {"usr/bin", "opt/pipfuse"},
         {},
         "opt/pipfuse"},
        {"none exists: the first, so that the warning names it",
         {"usr/bin"},
         {},
         "usr/bin/resources"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir root;
        for (const auto& d : c.dirs) fs::create_directories(root / d);
        for (const auto& f : c.files) std::ofstream(root / f) << "x";
        const std::string got = pipfuse::firstExistingDir(
            root / "usr/bin", {"resources", "../share/pipfuse", root / "opt/pipfuse"});
        EXPECT_EQ(got, root / c.expected) << c.what;
    }
}

TEST(InstallLayout, TheInstalledProgramFindsTheInstalledResources) {
    // Laid out as the install rules lay it: the program in bin/, resources where the build's
    // configuration says, both under one staging root.
    testsupport::TempDir root;
    const fs::path bin = fs::path(root.path()) / "prefix/bin";
    const fs::path res = (bin / PIPFUSE_RESOURCES_FROM_BIN).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(res);
    EXPECT_EQ(pipfuse::defaultResourceDir(bin.string()), res.string());
    EXPECT_TRUE(fs::path(PIPFUSE_RESOURCES_INSTALLED).is_absolute());
    // Nothing beside the program: the prefix's folder where this machine has one, else the build
    // tree's name; never a folder of the working directory.
    fs::remove(res);
    const bool installedHere = fs::is_directory(PIPFUSE_RESOURCES_INSTALLED);
    EXPECT_EQ(
        pipfuse::defaultResourceDir(bin.string()),
        installedHere ? std::string(PIPFUSE_RESOURCES_INSTALLED) : (bin / "resources").string());
}

}  // namespace
