/*
 * Checks the INI code at two levels. The first tests work on text in memory: they parse it, look
 * values up, list names in file order, and compare the whole text after edits, so a change to an
 * untouched line fails too. The later tests call readProfileString and writeProfileString on files
 * in a fresh temporary folder and look at what ends up on disk, including links, leftover files
 * and missing folders.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

using test::readFile;
using test::TempDir;

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    // std::nullopt expects that nothing is found, while an empty string expects a key that is
    // present with no value; the two must stay distinct.
    std::optional<std::string> expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(IniFile::parse(c.text).value(c.section, c.key), c.expected);
}

// Both sides of a lookup ignore case, blanks around names and values go, and blanks inside quotes
// stay. In first_duplicate_wins the section itself is repeated, so neither k=2 nor k=3 from the
// second [A] may replace the first value, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"plain", "[A]\nk=v\n", "A", "k", "v"},
        ReadCase{"section_and_key_case_insensitive", "[Scan]\nKey=v\n", "sCAN", "kEY", "v"},
        ReadCase{"blanks_trimmed", "  [ A ]  \n  k  =  v w  \n", "A", "k", "v w"},
        ReadCase{"quotes_removed", "[A]\nk=\"  v \"\n", "A", "k", "  v "},
        ReadCase{"semicolon_inside_value_kept", "[A]\nk=a,1;b,2;\n", "A", "k", "a,1;b,2;"},
        ReadCase{"comment_line_ignored", "[A]\n;k=x\nk=v\n", "A", "k", "v"},
        ReadCase{"first_duplicate_wins", "[A]\nk=1\nk=2\n[A]\nk=3\n", "A", "k", "1"},
        ReadCase{"key_in_other_section", "[A]\nj=1\n[B]\nk=2\n", "A", "k", std::nullopt},
        ReadCase{"missing_section", "[A]\nk=1\n", "B", "k", std::nullopt},
        ReadCase{"crlf_lines", "[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"empty_value", "[A]\nk=\n", "A", "k", ""},
        ReadCase{"no_final_newline", "[A]\nk=v", "A", "k", "v"},
        ReadCase{"utf8_names", "[扫描]\n名=身份证\n", "扫描", "名", "身份证"}),
    [](const auto& info) { return std::string(info.param.name); });

// The names are deliberately unsorted: b precedes a, and Microphone0 stands between the two
// cameras, so a sorted container would fail. An unknown section gives an empty list.
TEST(IniFile, ListsSectionsAndKeysInFileOrder) {
    const IniFile ini = IniFile::parse("[Camera1]\nb=1\na=2\n[Microphone0]\n[Camera0]\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Camera1", "Microphone0", "Camera0"}));
    EXPECT_EQ(ini.keyNames("camera1"), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(ini.keyNames("none").empty());
}

// The new key z lands directly after x=9, before the blank line and the note that precede [B], and
// section C is appended without a blank line of its own.
TEST(IniFile, SetKeepsEveryOtherLine) {
    IniFile ini = IniFile::parse("; header\n[A]\nx=1\n\n; note\n[B]\ny=2\n");
    ini.set("a", "X", "9");  // replace, keeps the file's spelling of the key
    ini.set("A", "z", "3");  // new key after the section's last entry
    ini.set("C", "w", "4");  // new section at the end
    EXPECT_EQ(ini.text(), "; header\n[A]\nx=9\nz=3\n\n; note\n[B]\ny=2\n[C]\nw=4\n");
}

// The added line must take the \r\n ending of the existing text, not a bare \n.
TEST(IniFile, KeepsCrlfLineEnds) {
    IniFile ini = IniFile::parse("[A]\r\nx=1\r\n");
    ini.set("A", "y", "2");
    EXPECT_EQ(ini.text(), "[A]\r\nx=1\r\ny=2\r\n");
}

// The value is 8 bytes long: 2 for ab and 3 for each Chinese character. Size 6 therefore yields 5
// bytes, because the second character does not fit and is dropped whole. A missing key and a
// missing file both give the default.
TEST(ProfileString, ReadCutsToBufferWithoutSplittingCharacters) {
    TempDir dir;
    const auto file = dir.write("t.ini", "[A]\nk=ab身份\n");
    EXPECT_EQ(readProfileString(file, "A", "k", "", 100), "ab身份");
    EXPECT_EQ(readProfileString(file, "A", "k", "", 3), "ab");
    EXPECT_EQ(readProfileString(file, "A", "k", "", 6), "ab身");
    EXPECT_EQ(readProfileString(file, "A", "k", "", 0), "");
    EXPECT_EQ(readProfileString(file, "A", "missing", "dflt", 100), "dflt");
    EXPECT_EQ(readProfileString(dir / "none.ini", "A", "k", "dflt", 100), "dflt");
}

TEST(ProfileString, WriteCreatesFileAndSectionAndKeepsTheRest) {
    TempDir dir;
    const auto file = dir / "conf.ini";
    ASSERT_TRUE(writeProfileString(file, "S", "k", "v"));
    EXPECT_EQ(readFile(file), "[S]\nk=v\n");

    // A file with existing content shows that the new section goes after the old lines, which stay
    // byte for byte.
    test::TempDir other;
    const auto kept = other.write("conf.ini", "[Scale]\nredBoost=1.5\n");
    ASSERT_TRUE(writeProfileString(kept, "ScanSize-Camera0", "ScanSize", "A4,0.050;"));
    EXPECT_EQ(readFile(kept), "[Scale]\nredBoost=1.5\n[ScanSize-Camera0]\nScanSize=A4,0.050;\n");
}

TEST(ProfileString, SaveLeavesNoTemporaryFileAndFailsInMissingFolder) {
    TempDir dir;
    ASSERT_TRUE(writeProfileString(dir / "a.ini", "S", "k", "v"));
    // A count of one means that only a.ini remains; a leftover helper file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_FALSE(writeProfileString(dir / "missing" / "a.ini", "S", "k", "v"));
}

// The write must put a regular file at the link's name. Writing through the link would change
// target.txt, which may hold something unrelated to the settings.
TEST(ProfileString, SaveReplacesASymlinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const auto target = dir.write("target.txt", "untouched");
    std::filesystem::create_symlink(target, dir / "conf.ini");
    ASSERT_TRUE(writeProfileString(dir / "conf.ini", "S", "k", "v"));
    EXPECT_EQ(readFile(target), "untouched");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "conf.ini"));
}

}  // namespace
}  // namespace kv
