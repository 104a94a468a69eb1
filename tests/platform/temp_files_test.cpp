/*
 * Checks temporary file names, opening and replacing files without following symbolic links, and
 * the per-user private folder. The tests plant files, links or folders at names the code is about
 * to use, call it, and then check both the result and that the planted targets kept their content
 * or mode. Fresh temporary folders keep the cases apart, except for the last test, which uses the
 * folder that the process itself settles on.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// lstat describes the entry itself, so a link is not mistaken for its target. The mask keeps the
// setuid, setgid and sticky bits too, so a comparison with 0600 also requires those to be clear.
mode_t permissions(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

struct NameCase {
    const char* name;
    const char* prefix;
    // A nonzero number only forms a name. Zero, used in later tests, makes tempFileName pick a
    // number and create the file.
    unsigned unique;
    const char* expected;
};

class TempFileNameForm : public testing::TestWithParam<NameCase> {};

TEST_P(TempFileNameForm, FormsNameAndCreatesNothing) {
    const NameCase& c = GetParam();
    TempDir dir;
    EXPECT_EQ(tempFileName(dir.path(), c.prefix, c.unique), dir / c.expected);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The number is written in uppercase hex from its low 16 bits, so 0x12345 becomes 2345. The prefix
// is cut to three characters, not bytes, and a slash becomes an underscore: "../x" is cut to "../"
// and then gives ".._1.tmp".
INSTANTIATE_TEST_SUITE_P(
    Cases, TempFileNameForm,
    testing::Values(NameCase{"three_character_prefix", "abc", 0x1a2b, "abc1A2B.tmp"},
                    NameCase{"long_prefix_cut_to_three", "kvcore", 0x10, "kvc10.tmp"},
                    NameCase{"short_prefix", "k", 1, "k1.tmp"},
                    NameCase{"empty_prefix", "", 0xff, "FF.tmp"},
                    NameCase{"no_leading_zeros", "img", 0x00a, "imgA.tmp"},
                    NameCase{"only_low_16_bits", "abc", 0x12345, "abc2345.tmp"},
                    NameCase{"prefix_counted_in_characters", "证件照片", 5, "证件照5.tmp"},
                    NameCase{"slash_cannot_leave_folder", "../x", 1, ".._1.tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TempFileName, CreatesPrivateEmptyFilesWithDistinctNames) {
    TempDir dir;
    const fs::path first = tempFileName(dir.path(), "kvc", 0);
    const fs::path second = tempFileName(dir.path(), "kvc", 0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const fs::path& file : {first, second}) {
        EXPECT_EQ(file.parent_path(), dir.path());
        // The first hex digit may not be 0, which rules out both leading zeros and the number
        // zero.
        EXPECT_TRUE(
            std::regex_match(file.filename().string(), std::regex("kvc[1-9A-F][0-9A-F]*\\.tmp")))
            << file;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_EQ(permissions(file), 0600u);
    }
}

// The search starts at FFFF, which is taken, wraps past 0, finds 1 occupied by a link and settles
// on 2. The link counts as taken; opening it would have reached the target file.
TEST(TempFileName, SkipsTakenNamesAndWrapsPastZero) {
    TempDir dir;
    const fs::path target = dir.write("target", "keep");
    dir.write("kvcFFFF.tmp", "taken");
    fs::create_symlink(target, dir / "kvc1.tmp");
    EXPECT_EQ(createTempFile(dir.path(), "kvc", 0xFFFF), dir / "kvc2.tmp");
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(readFile(dir / "kvcFFFF.tmp"), "taken");
}

TEST(TempFileName, EmptyWhenTheFileCannotBeCreated) {
    TempDir dir;
    EXPECT_TRUE(tempFileName(dir / "missing", "kvc", 0).empty());
    EXPECT_TRUE(tempFileName("", "kvc", 0).empty());
    // An empty folder fails even with a nonzero number, where no file would be created anyway.
    EXPECT_TRUE(tempFileName("", "kvc", 7).empty());
}

TEST(NoFollow, OpeningAPlantedLinkFailsAndLeavesTheTargetAlone) {
    TempDir dir;
    const fs::path target = dir.write("target", "keep");
    fs::create_symlink(target, dir / "fixed.jpg");
    // Cleared so that ELOOP below can only come from the open that follows. With O_TRUNC, an open
    // that followed the link would empty the target.
    errno = 0;
    EXPECT_FALSE(openNoFollow(dir / "fixed.jpg", O_WRONLY | O_TRUNC));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(openNoFollow(dir / "fixed.jpg", O_RDONLY));
    EXPECT_EQ(readFile(target), "keep");
}

TEST(NoFollow, ReplacingWriteReplacesALinkInsteadOfFollowingIt) {
    TempDir dir;
    const fs::path target = dir.write("target", "keep");
    const fs::path fixed = dir / "fixed.jpg";
    fs::create_symlink(target, fixed);
    ASSERT_TRUE(writeFileReplacing(fixed, "new data"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fixed)));
    EXPECT_EQ(readFile(fixed), "new data");
    EXPECT_EQ(permissions(fixed), 0600u);
    EXPECT_EQ(readFile(target), "keep");

    // The name now holds a regular file, so this covers replacing an ordinary file as well as a
    // link.
    ASSERT_TRUE(writeFileReplacing(fixed, "again"));
    EXPECT_EQ(readFile(fixed), "again");
}

// What already sits at the user's folder name before preparePrivateTempFolder is called.
enum class Planted { Nothing, LooseFolder, Symlink, File, OthersFolder };

struct FolderCase {
    const char* name;
    Planted planted;
    // True when the folder is expected at kvcore-<uid> itself; false when that name is unusable
    // and a name with "-" and a suffix must be chosen instead.
    bool keepsOwnName;
};

class PrivateFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolder, AnswersAClosedFolderOfOurs) {
    const FolderCase& c = GetParam();
    // Changing a folder's owner to another user needs root, so that row is skipped for ordinary
    // users.
    if (c.planted == Planted::OthersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    TempDir root;
    const fs::path own = root / ("kvcore-" + std::to_string(::geteuid()));
    const fs::path elsewhere = root / "elsewhere";
    // The link's target gets mode 0755, so tightening permissions through the link would show in
    // the last check.
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    switch (c.planted) {
        case Planted::Nothing:
            break;
        case Planted::LooseFolder:
            fs::create_directory(own);
            ::chmod(own.c_str(), 0777);
            break;
        case Planted::Symlink:
            fs::create_directory_symlink(elsewhere, own);
            break;
        case Planted::File:
            root.write(own.filename().string(), "x");
            break;
        case Planted::OthersFolder:
            fs::create_directory(own);
            // The mode set next is already 0700, which leaves the foreign owner as the only reason
            // to refuse this folder.
            ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
            ::chmod(own.c_str(), 0700);
            break;
    }

    const fs::path folder = preparePrivateTempFolder(root.path());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), root.path());
    // When the own name is refused, rfind with position 0 tests that the chosen name starts with
    // the own name and a dash.
    if (c.keepsOwnName)
        EXPECT_EQ(folder, own);
    else
        EXPECT_EQ(folder.filename().string().rfind(own.filename().string() + "-", 0), 0u) << folder;
    // lstat again, so that a returned link to a folder would fail the directory check.
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(permissions(elsewhere), 0755u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateFolder,
    testing::Values(FolderCase{"missing_is_created", Planted::Nothing, true},
                    FolderCase{"loose_mode_is_closed", Planted::LooseFolder, true},
                    FolderCase{"symlink_is_not_used", Planted::Symlink, false},
                    FolderCase{"file_at_the_name_is_not_used", Planted::File, false},
                    FolderCase{"someone_elses_is_not_used", Planted::OthersFolder, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateFolder, DecidedOncePerProcess) {
    const fs::path folder = privateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_directory(folder));
    // A call that read TMPDIR again would now see a folder that does not exist; the answer must
    // stay the one from the first call.
    test::ScopedEnv other("TMPDIR", "/nonexistent-kvcore-test");
    EXPECT_EQ(privateTempFolder(), folder);
}

}  // namespace
}  // namespace kv
