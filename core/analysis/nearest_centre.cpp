#include "analysis/nearest_centre.h"

#include <array>
#include <cstdint>
#include <limits>

#include "analysis/pixel_lanes.h"

namespace kv::analysis {

int nearestCentre(const cv::Vec3f& colour, std::span<const cv::Vec3f> centres) {
    int nearest = 0;
    float best = std::numeric_limits<float>::max();
    for (std::size_t c = 0; c < centres.size(); ++c) {
        // Spelled out: cv::Vec's loops cost several times as much.
        const float d0 = colour[0] - centres[c][0], d1 = colour[1] - centres[c][1],
                    d2 = colour[2] - centres[c][2];
        const float d = d0 * d0 + d1 * d1 + d2 * d2;
        if (d < best) {
            best = d;
            nearest = static_cast<int>(c);
        }
    }
    return nearest;
}

void nearestCentres(std::span<const cv::Vec3f> colours, std::span<const cv::Vec3f> centres,
                    std::span<int> nearest) {
    std::size_t i = 0;
    for (; i + kLanes <= colours.size(); i += kLanes) {
        const auto channel = [&](int c) {
            return Lanes{colours[i][c], colours[i + 1][c], colours[i + 2][c], colours[i + 3][c]};
        };
        const std::array<Lanes, 3> f{channel(0), channel(1), channel(2)};
        Lanes best = Lanes{} + std::numeric_limits<float>::max();
        LaneMask index{};
        for (std::size_t c = 0; c < centres.size(); ++c) {
            const Lanes d0 = f[0] - centres[c][0], d1 = f[1] - centres[c][1],
                        d2 = f[2] - centres[c][2];
            const Lanes d = d0 * d0 + d1 * d1 + d2 * d2;
            const LaneMask nearer = d < best;
            best = nearer ? d : best;
            index = nearer ? LaneMask{} + static_cast<std::int32_t>(c) : index;
        }
        for (int k = 0; k < kLanes; ++k) nearest[i + static_cast<std::size_t>(k)] = index[k];
    }
    for (; i < colours.size(); ++i) nearest[i] = nearestCentre(colours[i], centres);
}

}  // namespace kv::analysis
