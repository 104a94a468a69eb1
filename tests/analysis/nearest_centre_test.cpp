// The nearest centres four colours at a time, against one colour at a time.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/nearest_centre.h"

namespace kv::analysis {
namespace {

TEST(NearestCentre, FourAtATimeAgreesWithOneAtATime) {
    cv::RNG rng(11);
    for (int round = 0; round < 200; ++round) {
        // Whole values, so that centres often lie equally near and the first must win.
        std::vector<cv::Vec3f> centres(static_cast<std::size_t>(rng.uniform(1, 9)));
        for (auto& c : centres)
            c = cv::Vec3f(rng.uniform(0, 4), rng.uniform(-2, 2), rng.uniform(-2, 2));
        std::vector<cv::Vec3f> colours(static_cast<std::size_t>(rng.uniform(0, 23)));
        for (auto& c : colours)
            c = cv::Vec3f(rng.uniform(0, 4), rng.uniform(-2, 2), rng.uniform(-2, 2));
        std::vector<int> nearest(colours.size(), -1);
        nearestCentres(colours, centres, nearest);
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(nearest[i], nearestCentre(colours[i], centres)) << "round " << round;
    }
}

TEST(NearestCentre, TheFirstOfEquallyNearCentres) {
    const std::vector<cv::Vec3f> centres{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {2, 0, 0}};
    const std::vector<cv::Vec3f> colours{{1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {9, 0, 0}, {-1, 0, 0}};
    std::vector<int> nearest(colours.size());
    nearestCentres(colours, centres, nearest);
    EXPECT_EQ(nearest, (std::vector<int>{0, 1, 1, 2, 0}));
}

}  // namespace
}  // namespace kv::analysis
