// The libFuzzer target's body, run in every build over the hand-made corpus and a fixed number
// of seeded mutations of it, so the packed-picture readers meet malformed headers on every test
// run even where clang is missing.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <set>

#include "analysis/packed_picture.h"
#include "packed_picture_fuzz.h"
#include "packed_picture_seeds.h"

namespace kv::analysis::fuzz {

void PrintTo(const Seed& seed, std::ostream* os) {
    *os << seed.name;
}

namespace {

class PackedPictureSeed : public ::testing::TestWithParam<Seed> {};

TEST_P(PackedPictureSeed, KeepsEveryInvariant) {
    EXPECT_EQ(exercisePackedPicture(GetParam().block), "");
    EXPECT_EQ(LLVMFuzzerTestOneInput(GetParam().block.data(), GetParam().block.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PackedPictureSeed, ::testing::ValuesIn(packedPictureSeeds()),
                         [](const auto& info) { return info.param.name; });

TEST(PackedPictureCorpus, ReachesEveryPixelFormat) {
    // Otherwise the mutations below would only ever meet the header checks.
    const std::set<std::string> valid{"bgr_24_bit",         "bgrx_32_bit",   "bgrx_with_bit_fields",
                                      "grey_palette_8_bit", "palette_4_bit", "one_bit",
                                      "top_down",           "one_by_one"};
    for (const Seed& seed : packedPictureSeeds()) {
        if (valid.count(seed.name) != 0) {
            EXPECT_TRUE(unpackPicture(seed.block)) << seed.name;
        }
    }
}

// One random change of the kinds that break readers: a flipped bit, a boundary byte, a header
// field set to an extreme, a cut, bytes appended.
void mutate(std::vector<std::uint8_t>& block, std::mt19937_64& random) {
    static constexpr std::array<std::uint32_t, 8> kExtremes{
        0, 1, 0x7F, 0x80, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    static constexpr std::array<std::size_t, 9> kFields{0, 4, 8, 12, 14, 16, 20, 32, 36};
    auto pick = [&random](std::size_t n) {
        return static_cast<std::size_t>(
            std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    switch (pick(5)) {
        case 0:
            if (!block.empty())
                block[pick(block.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
        case 1:
            if (!block.empty())
                block[pick(block.size())] = static_cast<std::uint8_t>(kExtremes[pick(4)]);
            break;
        case 2: {
            const std::size_t at = kFields[pick(kFields.size())];
            const std::uint32_t value = kExtremes[pick(kExtremes.size())];
            for (std::size_t i = 0; i < 4 && at + i < block.size(); ++i) {
                block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            break;
        }
        case 3:
            block.resize(pick(block.size() + 1));
            break;
        default:
            for (std::size_t n = pick(64); n > 0; --n)
                block.push_back(static_cast<std::uint8_t>(random()));
            break;
    }
}

TEST(PackedPictureMutations, KeepEveryInvariant) {
    constexpr int kRounds = 20000;
    const std::vector<Seed> seeds = packedPictureSeeds();
    std::mt19937_64 random(20240611);
    int unpacked = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Seed& seed = seeds[random() % seeds.size()];
        std::vector<std::uint8_t> block = seed.block;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) mutate(block, random);
        const std::string broken = exercisePackedPicture(block);
        ASSERT_EQ(broken, "") << "round " << round << " from " << seed.name;
        unpacked += unpackPicture(block) ? 1 : 0;
    }
    // Some mutants must stay readable, or the pixel paths were never exercised.
    EXPECT_GT(unpacked, kRounds / 20);
}

}  // namespace
}  // namespace kv::analysis::fuzz
