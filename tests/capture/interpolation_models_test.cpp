// The four interpolation models: the rule, and the id texts conf.ini sets.
#include <gtest/gtest.h>

#include "capture/interpolation_models.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// A table of cases drives the interpolation rule with a camera's ids, its first size and a state,
// then checks the changed state and the returned target size. A separate test reads the id texts
// from a conf.ini. The rule cases use made-up ids on top of the default entries, so they do not
// depend on the ids the defaults carry.
constexpr Size kLarge{3648, 2736};
constexpr Size kLarger{3664, 2774};

// Only the ids are replaced; whatever else an entry holds stays as the defaults have it. Entries 1
// and 2 share vendor AAAA and entries 3 and 4 share BBBB, so the product id must tell the two
// apart.
InterpolationModels testModels() {
    InterpolationModels models = defaultInterpolationModels();
    const char* products[] = {"0A01", "0A02", "0B03", "0B04"};
    for (std::size_t i = 0; i < models.size(); ++i) {
        models[i].vendorId = i < 2 ? "AAAA" : "BBBB";
        models[i].productId = products[i];
    }
    return models;
}

// States are written as {resolutionIndex, interpolatedTop}. An empty target means the rule asks
// for no size.
struct RuleCase {
    const char* name;
    const char* vendor;
    const char* product;
    std::optional<Size> firstSize;
    InterpolationState before;
    InterpolationState after;
    std::optional<Size> target;
};

class InterpolationRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(InterpolationRuleTest, Applies) {
    InterpolationState state = GetParam().before;
    // The rule takes the first size as a pointer, null when the camera has none, so the optional
    // is unwrapped here.
    const Size* first = GetParam().firstSize ? &*GetParam().firstSize : nullptr;
    const auto target =
        applyInterpolationModels(testModels(), GetParam().vendor, GetParam().product, first, state);
    EXPECT_EQ(state.resolutionIndex, GetParam().after.resolutionIndex);
    EXPECT_EQ(state.interpolatedTop, GetParam().after.interpolatedTop);
    EXPECT_EQ(target, GetParam().target);
}

// The entries differ in two ways. With index 1 and the top flag set, entry 1 clears the flag while
// entry 4 keeps it; at index 0, entry 3 accepts both sizes but entry 4 only the larger. The last
// case pairs the vendor of entry 1 with the product of entry 3, so matching only one of the ids
// must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, InterpolationRuleTest,
    testing::Values(
        RuleCase{"entry1_triggers", "AAAA", "0A01", kLarge, {0, false}, {1, true}, kLarge},
        RuleCase{"ids_compare_without_case", "aaaa", "0a02", kLarge, {0, false}, {1, true}, kLarge},
        RuleCase{"entry1_other_size_does_nothing",
                 "AAAA",
                 "0A01",
                 kLarger,
                 {0, false},
                 {0, false},
                 std::nullopt},
        RuleCase{"entry1_later_index_clears_top",
                 "AAAA",
                 "0A01",
                 kLarge,
                 {1, true},
                 {1, false},
                 std::nullopt},
        RuleCase{"entry3_triggers_on_the_larger_size",
                 "BBBB",
                 "0B03",
                 kLarger,
                 {0, false},
                 {1, true},
                 kLarger},
        RuleCase{"entry3_triggers_on_the_large_size",
                 "BBBB",
                 "0B03",
                 kLarge,
                 {0, false},
                 {1, true},
                 kLarge},
        RuleCase{"entry3_later_index_clears_top",
                 "BBBB",
                 "0B03",
                 kLarge,
                 {2, true},
                 {2, false},
                 std::nullopt},
        RuleCase{"entry4_only_the_larger_size",
                 "BBBB",
                 "0B04",
                 kLarge,
                 {0, false},
                 {0, false},
                 std::nullopt},
        RuleCase{"entry4_later_index_keeps_top",
                 "BBBB",
                 "0B04",
                 kLarger,
                 {1, true},
                 {1, true},
                 std::nullopt},
        RuleCase{
            "no_first_size", "AAAA", "0A01", std::nullopt, {0, false}, {0, false}, std::nullopt},
        RuleCase{
            "other_camera_untouched", "AAAA", "0B03", kLarge, {1, true}, {1, true}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Model1 in the file is models[0], and the blank after its comma is not part of the product id.
// Model2 is not named, Model3 has no comma and Model4 has an empty vendor: the fields checked for
// these keep their defaults, as they do when the file does not exist.
TEST(InterpolationModelsConfig, ConfIniReplacesTheIdTextsOfTheEntriesItNames) {
    test::TempDir dir;
    const auto conf = dir.write("conf.ini",
                                "[InterpolationModels]\n"
                                "Model1=1B3F, 2247\n"
                                "Model3=malformed\n"
                                "Model4=,0001\n");
    const InterpolationModels models = loadInterpolationModels(conf);
    const InterpolationModels defaults = defaultInterpolationModels();
    EXPECT_EQ(models[0].vendorId, "1B3F");
    EXPECT_EQ(models[0].productId, "2247");
    EXPECT_EQ(models[1].vendorId, defaults[1].vendorId);
    EXPECT_EQ(models[2].productId, defaults[2].productId);
    EXPECT_EQ(models[3].vendorId, defaults[3].vendorId);
    EXPECT_EQ(loadInterpolationModels(dir / "missing.ini")[0].vendorId, defaults[0].vendorId);
}

}  // namespace
}  // namespace kv
