/*
 * Checks where the library finds its own module and which folder it picks for its configuration. A
 * table of cases feeds four candidates to chooseConfigFolder, in the order override, module
 * folder, XDG folder, home, and checks both the choice and that the folder exists afterwards. Two
 * further tests cover the permissions of a newly made folder and the path from the environment
 * variable to libraryConfigFolder.
 */
#include "platform/library_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(LibraryModuleFolder, LinkedIntoTheExecutableIsTheExecutablesFolder) {
    // The library is linked into this test program, so its module is the program itself; canonical
    // resolves the /proc link to the real file before the folder is taken.
    EXPECT_EQ(libraryModuleFolder(), fs::canonical("/proc/self/exe").parent_path());
}

// Paths are inside a fresh folder, except "./x", which stays relative; "" leaves the candidate
// empty.
struct ConfigCase {
    const char* name;
    const char* overrideFolder;
    const char* moduleFolder;  // created unless its name starts with "gone"
    const char* xdgConfigHome;
    const char* home;
    const char* expected;  // "" for no folder
};

class ConfigFolder : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFolder, ChoosesAndCreates) {
    const ConfigCase& c = GetParam();
    TempDir dir;
    // Turns a table entry into a candidate: an empty name becomes an empty path, "./xdg" stays
    // relative, and "home" becomes a path inside the fresh folder.
    const auto in = [&](const char* name) {
        if (!*name) return fs::path();
        return std::string_view(name).starts_with("./") ? fs::path(name) : dir / name;
    };
    // A regular file cannot have children, so the override a_file/sub cannot be created.
    dir.write("a_file", "x");
    if (*c.moduleFolder && !std::string_view(c.moduleFolder).starts_with("gone"))
        fs::create_directories(dir / c.moduleFolder);

    const fs::path folder = chooseConfigFolder(
        {in(c.overrideFolder), in(c.moduleFolder), in(c.xdgConfigHome), in(c.home)});
    if (!*c.expected) {
        EXPECT_TRUE(folder.empty()) << folder;
        return;
    }
    EXPECT_EQ(folder, dir / c.expected);
    EXPECT_TRUE(fs::is_directory(folder));
}

// An override that cannot be made gives no folder at all, even though the module folder in that
// row is usable. The module folder is used as it is, while the XDG folder gets /kvcore appended
// and the home folder /.config/kvcore.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFolder,
    testing::Values(
        ConfigCase{"override_wins_and_is_created", "over/deep", "module", "xdg", "home",
                   "over/deep"},
        ConfigCase{"override_that_cannot_be_made", "a_file/sub", "module", "xdg", "home", ""},
        ConfigCase{"writable_module_folder", "", "module", "xdg", "home", "module"},
        ConfigCase{"missing_module_goes_to_xdg", "", "gone", "xdg", "home", "xdg/kvcore"},
        ConfigCase{"relative_xdg_is_ignored", "", "gone", "./xdg", "home", "home/.config/kvcore"},
        ConfigCase{"no_xdg_uses_home_config", "", "", "", "home", "home/.config/kvcore"},
        ConfigCase{"nothing_to_use", "", "gone", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFolder, ItsOwnFolderIsPrivate) {
    TempDir dir;
    const fs::path folder = chooseConfigFolder({{}, {}, dir / "xdg", {}});
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may enter: group and others have no permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ConfigFolder, EnvironmentOverrideReachesTheLibrary) {
    TempDir dir;
    // The folder does not exist yet, so the call below has to create it as well as name it.
    test::ScopedEnv env("KVCORE_CONFIG_DIR", (dir / "conf").string());
    EXPECT_EQ(libraryConfigFolder(), dir / "conf");
    EXPECT_TRUE(fs::is_directory(dir / "conf"));
}

}  // namespace
}  // namespace kv
