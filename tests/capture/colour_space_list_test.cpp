// The colour-space list a camera's capabilities make, and the format an opening chooses.
#include <gtest/gtest.h>

#include "capture/colour_space_list.h"

namespace kv {
namespace {

using enum MediaSubtype;

struct ListCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Capability> capabilities;
    ColourSpaceList expected;
};

class ColourSpaceListTest : public testing::TestWithParam<ListCase> {};

// Compares entries by position, which makes the order of subtypes and of their sizes part of what
// is expected.
TEST_P(ColourSpaceListTest, Builds) {
    const ColourSpaceList list = buildColourSpaceList(GetParam().capabilities);
    // Fatal on purpose: with differing sizes the loop below would index past the end of the
    // expected list.
    ASSERT_EQ(list.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].subtype, GetParam().expected[i].subtype) << "entry " << i;
        EXPECT_EQ(list[i].sizes, GetParam().expected[i].sizes) << "entry " << i;
    }
}

// One size limit for all subtypes would not pass this table: YUY2 1280x720 has to go while MJPG
// 2592x1944 stays. A subtype whose sizes are all dropped still keeps its place with an empty list,
// so positions in the list follow the subtypes offered, not the sizes that remain.
INSTANTIATE_TEST_SUITE_P(
    Rules, ColourSpaceListTest,
    testing::Values(
        ListCase{"hd_sizes_dropped",
                 {{Yuy2, {1920, 1080}}, {Yuy2, {1280, 720}}, {Yuy2, {640, 480}}},
                 {{Yuy2, {{640, 480}}}}},
        ListCase{"duplicates_removed",
                 {{Yuy2, {640, 480}}, {Yuy2, {640, 480}}, {Yuy2, {320, 240}}},
                 {{Yuy2, {{640, 480}, {320, 240}}}}},
        ListCase{"largest_width_first",
                 {{Mjpg, {320, 240}}, {Mjpg, {2592, 1944}}, {Mjpg, {1024, 768}}},
                 {{Mjpg, {{2592, 1944}, {1024, 768}, {320, 240}}}}},
        ListCase{"subtypes_in_order_of_first_appearance",
                 {{Mjpg, {640, 480}}, {Yuy2, {640, 480}}, {Mjpg, {320, 240}}, {Nv12, {320, 240}}},
                 {{Mjpg, {{640, 480}, {320, 240}}}, {Yuy2, {{640, 480}}}, {Nv12, {{320, 240}}}}},
        ListCase{"unlisted_subtypes_ignored",
                 {{I420, {640, 480}}, {Rgb32, {640, 480}}, {Y800, {640, 480}}, {Uyvy, {320, 240}}},
                 {{Uyvy, {{320, 240}}}}},
        ListCase{"subtype_with_only_hd_sizes_keeps_an_empty_entry",
                 {{Yuy2, {1920, 1080}}, {Rgb24, {640, 480}}},
                 {{Yuy2, {}}, {Rgb24, {{640, 480}}}}},
        ListCase{"every_listed_subtype",
                 {{Yv12, {8, 8}},
                  {Rgb565, {8, 8}},
                  {Rgb24, {8, 8}},
                  {Uyvy, {8, 8}},
                  {Yuy2, {8, 8}},
                  {Mjpg, {8, 8}},
                  {Nv12, {8, 8}}},
                 {{Yv12, {{8, 8}}},
                  {Rgb565, {{8, 8}}},
                  {Rgb24, {{8, 8}}},
                  {Uyvy, {{8, 8}}},
                  {Yuy2, {{8, 8}}},
                  {Mjpg, {{8, 8}}},
                  {Nv12, {{8, 8}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Comparing with "" also rules out a null pointer, so callers may use the result as a string for
// these subtypes too.
TEST(ColourSpaceName, OnlyThreeSubtypesHaveNames) {
    EXPECT_STREQ(colourSpaceName(Yuy2), "YUY2");
    EXPECT_STREQ(colourSpaceName(Mjpg), "MJPG");
    EXPECT_STREQ(colourSpaceName(Rgb24), "RGB24");
    for (MediaSubtype other : {Nv12, Yv12, Uyvy, Rgb565}) EXPECT_STREQ(colourSpaceName(other), "");
}

struct ChoiceCase {
    const char* name;
    MediaSubtype currentSubtype;
    // Counts within the chosen subtype's filtered and sorted sizes, not within the offered
    // capabilities. Index 1 of YUY2 below is 320x240, although that is the fourth capability
    // offered.
    int resolutionIndex;
    Capability expected;
    int expectedIndex;
};

class ChooseFormatTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseFormatTest, Chooses) {
    // The camera streams MJPG 640x480 unless asked otherwise.
    const std::vector<Capability> offered = {{Mjpg, {640, 480}},
                                             {Yuy2, {1920, 1080}},
                                             {Yuy2, {800, 600}},
                                             {Yuy2, {320, 240}},
                                             {Nv12, {1920, 1080}}};
    // The list becomes MJPG {640x480}, YUY2 {800x600, 320x240} and NV12 {}, since the two
    // 1920x1080 entries are dropped. The last of these gives the case of a known subtype with
    // nothing to choose.
    const ColourSpaceList list = buildColourSpaceList(offered);
    const FormatChoice choice = chooseFormat(list, offered, offered.front(),
                                             GetParam().currentSubtype, GetParam().resolutionIndex);
    EXPECT_EQ(choice.format, GetParam().expected);
    EXPECT_EQ(choice.resolutionIndex, GetParam().expectedIndex);
}

// Two kinds of bad index are told apart. One past the end falls back to the subtype's first size
// and reports 0, as 99 does. A negative index, or a subtype that is missing or has no sizes,
// leaves the camera's own MJPG 640x480 and hands the index back as it came: -1 stays -1, and 1
// stays 1 for RGB24.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChooseFormatTest,
    testing::Values(
        ChoiceCase{"first_size", Yuy2, 0, {Yuy2, {800, 600}}, 0},
        ChoiceCase{"second_size", Yuy2, 1, {Yuy2, {320, 240}}, 1},
        ChoiceCase{"past_the_end_is_the_first", Yuy2, 99, {Yuy2, {800, 600}}, 0},
        ChoiceCase{"subtype_not_offered_keeps_the_cameras_format", Rgb24, 1, {Mjpg, {640, 480}}, 1},
        ChoiceCase{
            "negative_index_keeps_the_cameras_size_refused", Yuy2, -1, {Mjpg, {640, 480}}, -1},
        ChoiceCase{"subtype_without_sizes_is_refused", Nv12, 0, {Mjpg, {640, 480}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
