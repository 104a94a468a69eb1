/*
 * Checks the text form in which scan areas are stored and the list that works on it. A record is a
 * name and four fractions joined by commas, and semicolons separate the records; malformed ones
 * are dropped without an error. ScanAreaList loads the records from the ini section of one camera,
 * falls back to built-in areas when there are none, and writes everything back on save. Each list
 * test calls load first, because the indices it uses refer to the loaded areas.
 */
#include "registry/scan_area.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kv {
namespace {

// Reduces areas to their names, which is enough to see which records survived and in what order.
std::vector<std::string> names(const std::vector<ScanArea>& areas) {
    std::vector<std::string> result;
    for (const ScanArea& area : areas) result.push_back(area.name);
    return result;
}

struct RecordCase {
    const char* name;
    const char* value;
    std::vector<std::string> names;
};

class ScanAreaRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(ScanAreaRecords, Parse) {
    EXPECT_EQ(names(parseScanAreaRecords(GetParam().value)), GetParam().names);
}

using Names = std::vector<std::string>;
// Empty fields are removed before counting, and exactly five must remain: "A4,,0,0,1,1" has six
// pieces, one of them empty, so it is kept. A separator inside a name shifts the count:
// "Half,Page,0,0,1,1" has six fields and is lost, while "Half;Page,0,0,1,1" loses Half and keeps
// Page. The last record needs no semicolon.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanAreaRecords,
    testing::Values(
        RecordCase{"closed_then_unclosed_record", "A4,0.050,0.076,0.943,0.934;B5,0,0,1,1",
                   Names{"A4", "B5"}},
        RecordCase{"only_separators", ";;", Names{}},
        RecordCase{"four_fields", "A4,0.1,0.1,0.9;", Names{}},
        RecordCase{"six_fields", "A4,0.1,0.1,0.9,0.9,0.5;", Names{}},
        RecordCase{"comma_in_name_drops_record", "Half,Page,0,0,1,1;A5,0,0,1,1;", Names{"A5"}},
        RecordCase{"semicolon_in_name_splits_the_record", "Half;Page,0,0,1,1;", Names{"Page"}},
        RecordCase{"empty_fields_dropped", "A4,,0,0,1,1;", Names{"A4"}},
        RecordCase{"utf8_name", "身份证,0.359,0.386,0.632,0.622;", Names{"身份证"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanAreaRecords, NumbersTakeTheirLeadingNumericText) {
    // A leading space is skipped, reading stops at "mm", and text without a number counts as 0 and
    // does not drop the record.
    const auto areas = parseScanAreaRecords("X, 0.5mm,abc,+0.25,1e-1;");
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_FLOAT_EQ(areas[0].fractionLeft, 0.5f);
    EXPECT_FLOAT_EQ(areas[0].fractionTop, 0.0f);
    EXPECT_FLOAT_EQ(areas[0].fractionRight, 0.25f);
    EXPECT_FLOAT_EQ(areas[0].fractionBottom, 0.1f);
}

TEST(ScanAreaRecords, FormatThreeDecimalsAndRoundTrip) {
    // Fractions outside 0 to 1 are written as they are, neither clamped nor refused.
    const std::string value = formatScanAreaRecords({builtInScanAreas()[1], {"W", -0.5f, 0, 2, 1}});
    EXPECT_EQ(value, "A4,0.050,0.076,0.943,0.934;W,-0.500,0.000,2.000,1.000;");
    EXPECT_EQ(names(parseScanAreaRecords(value)), (Names{"A4", "W"}));
}

TEST(ScanAreaList, FallsBackToBuiltInAreasAndSavesThemToo) {
    test::TempDir dir;
    const auto conf = dir / "conf.ini";
    ScanAreaList list;
    // conf.ini does not exist yet, so the five built-in areas are used. The number 3 selects the
    // section ScanSize-Camera3.
    list.load(conf, 3);
    ASSERT_EQ(list.count(), 5);
    EXPECT_STREQ(list.name(0), "全幅面");
    EXPECT_STREQ(list.name(4), "身份证");
    EXPECT_EQ(list.name(5), nullptr);

    ASSERT_TRUE(list.save(conf, 3));
    EXPECT_EQ(test::readFile(conf),
              "[ScanSize-Camera3]\nScanSize=全幅面,0.000,0.000,1.000,1.000;"
              "A4,0.050,0.076,0.943,0.934;A5,0.173,0.200,0.816,0.817;"
              "A6,0.263,0.281,0.725,0.726;身份证,0.359,0.386,0.632,0.622;\n");
}

TEST(ScanAreaList, ReadsOnlyTheFirst1999BytesOfTheValue) {
    test::TempDir dir;
    // The limit falls inside B's last number; C is not read at all.
    const std::string first = std::string(1979, 'n') + ",0,0,1,1;";
    // 1999 - 1988 leaves 11 bytes, which is exactly "B,0,0,1,0.7". The cut record still has five
    // fields and is accepted, with 0.7 in place of 0.75.
    ASSERT_EQ(first.size(), 1988u);
    const auto conf = dir.write("conf.ini", "[ScanSize-Camera0]\nScanSize=" + first +
                                                "B,0,0,1,0.75;C,0,0,1,1;\n");
    ScanAreaList list;
    list.load(conf, 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_STREQ(list.name(1), "B");
    EXPECT_FLOAT_EQ(list.area(1)->fractionBottom, 0.7f);
}

TEST(ScanAreaList, AddKeepsNamePointersValidAndRefusesDuplicates) {
    ScanAreaList list;
    list.load({}, 0);
    const char* first = list.name(1);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(list.add({"Area " + std::to_string(i), 0, 0, 1, 1}));
    // The pointer itself is compared, not the text: a hundred additions must not move the stored
    // names, since a caller may still hold one.
    EXPECT_EQ(first, list.name(1));
    EXPECT_FALSE(list.add({"A4", 0, 0, 1, 1}));
    // Names are compared with case, so a4 is new. That makes 5 + 100 + 1 = 106 areas.
    EXPECT_TRUE(list.add({"a4", 0, 0, 1, 1}));
    EXPECT_EQ(list.count(), 106);
}

TEST(ScanAreaList, SelectIgnoresOutOfRange) {
    ScanAreaList list;
    list.load({}, 0);
    list.select(2);
    // Valid indices run from 0 to 4; 5 is just past the end, and the earlier choice stays.
    list.select(5);
    list.select(-1);
    EXPECT_EQ(list.selectedIndex(), 2);
}

}  // namespace
}  // namespace kv
