#include "camera_effects.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "workspace.h"

namespace kv::scenegen {
namespace {

constexpr int kTile = 512;
// The tile holds noise of this sigma; scenes scale it down.
constexpr double kTileSigma = 40;

// Gaussian noise split into what it adds and what it takes away, so that both apply as
// saturating 8-bit arithmetic. Channels share part of it, as after demosaicing.
struct NoiseTile {
    cv::Mat up, down;  // CV_8UC3, kTile × kTile
};

const NoiseTile& noiseTile() {
    static const NoiseTile tile = [] {
        Random random(0x9015e7ULL);
        NoiseTile t{cv::Mat(kTile, kTile, CV_8UC3), cv::Mat(kTile, kTile, CV_8UC3)};
        for (int y = 0; y < kTile; ++y) {
            auto* up = t.up.ptr<cv::Vec3b>(y);
            auto* down = t.down.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kTile; ++x) {
                const double shared = random.normal(0, 1);
                for (int c = 0; c < 3; ++c) {
                    const double v = kTileSigma * (0.6 * shared + 0.8 * random.normal(0, 1));
                    up[x][c] = cv::saturate_cast<std::uint8_t>(v);
                    down[x][c] = cv::saturate_cast<std::uint8_t>(-v);
                }
            }
        }
        return t;
    }();
    return tile;
}

}  // namespace

void applyBlur(cv::Mat& bgr, Random& random) {
    const double sigma = random.uniform(0.6, 1.4);
    cv::GaussianBlur(bgr, bgr, cv::Size(), sigma);
}

void applyNoise(cv::Mat& bgr, Random& random) {
    const NoiseTile& tile = noiseTile();
    const double sigma = random.uniform(1.5, 5.0);
    const int ox = random.integer(0, kTile - 1), oy = random.integer(0, kTile - 1);
    // Twice the tile in each direction, so any offset has a full tile after it.
    cv::Mat& upWide = workspace().noiseUp;
    cv::Mat& downWide = workspace().noiseDown;
    upWide.create(2 * kTile, 2 * kTile, CV_8UC3);
    downWide.create(2 * kTile, 2 * kTile, CV_8UC3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const cv::Rect quarter(x * kTile, y * kTile, kTile, kTile);
            tile.up.convertTo(upWide(quarter), CV_8UC3, sigma / kTileSigma);
            tile.down.convertTo(downWide(quarter), CV_8UC3, sigma / kTileSigma);
        }
    }
    for (int y = 0; y < bgr.rows; y += kTile) {
        for (int x = 0; x < bgr.cols; x += kTile) {
            const cv::Rect block(x, y, std::min(kTile, bgr.cols - x),
                                 std::min(kTile, bgr.rows - y));
            const cv::Rect source(cv::Point(ox, oy), block.size());
            cv::Mat target = bgr(block);
            cv::add(target, upWide(source), target);
            cv::subtract(target, downWide(source), target);
        }
    }
}

void applyJpeg(cv::Mat& bgr, Random& random) {
    const int quality = random.integer(60, 85);
    std::vector<std::uint8_t>& bytes = workspace().jpeg;
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    cv::imdecode(bytes, cv::IMREAD_COLOR, &bgr);
}

}  // namespace kv::scenegen
