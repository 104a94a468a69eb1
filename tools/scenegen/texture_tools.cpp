/*
 * Makes random fields and turns single-channel values into pixels. fractalNoise sums layers of
 * smoothNoise, which enlarges a coarse random grid, while pixelNoise copies pieces of one tile
 * shared by the whole process. colorize and toBytes then convert values to 8 bits, as colour or as
 * plain bytes.
 */
#include "texture_tools.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace kv::scenegen {

cv::Mat smoothNoise(cv::Size size, int cellsX, int cellsY, Random& random) {
    // At least two values per axis, so the field varies even when one cell is asked for. The draws
    // depend on the cell counts alone, so size does not affect the random stream.
    cv::Mat grid(std::max(cellsY, 2), std::max(cellsX, 2), CV_32F);
    for (int y = 0; y < grid.rows; ++y) {
        auto* row = grid.ptr<float>(y);
        for (int x = 0; x < grid.cols; ++x) row[x] = static_cast<float>(random.uniform(-1, 1));
    }
    cv::Mat field;
    cv::resize(grid, field, size, 0, 0, cv::INTER_CUBIC);
    return field;
}

cv::Mat fractalNoise(cv::Size size, int cellsX, int cellsY, int octaves, Random& random) {
    cv::Mat sum = cv::Mat::zeros(size, CV_32F);
    double weight = 1.0, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        cv::scaleAdd(smoothNoise(size, cellsX << i, cellsY << i, random), weight, sum, sum);
        total += weight;
        weight *= 0.5;
    }
    // Dividing by the sum of weights, 1.75 for three octaves, restores the range of a single
    // layer. It needs at least one octave, as total is otherwise 0.
    return sum / total;
}

cv::Mat pixelNoise(cv::Size size, Random& random) {
    // One tile of noise per process, read from a random place and wrapped around.
    constexpr int kTile = 512;
    // Built once from a fixed seed; a call draws only the two offsets from the caller's stream.
    static const cv::Mat tile = [] {
        Random fixed(0x7e97u);
        cv::Mat t(kTile, kTile, CV_32F);
        for (int y = 0; y < kTile; ++y) {
            auto* row = t.ptr<float>(y);
            for (int x = 0; x < kTile; ++x) row[x] = static_cast<float>(fixed.uniform(-1, 1));
        }
        return t;
    }();
    const int ox = random.integer(0, kTile - 1), oy = random.integer(0, kTile - 1);
    cv::Mat field(size, CV_32F);
    // Each piece ends at the tile's edge or the field's: with oy 500 and height 600 the pieces are
    // 12, 512 and 76 rows. Together they cover the field, which starts out uninitialised.
    for (int y = 0, h = 0; y < size.height; y += h) {
        const int sy = (y + oy) % kTile;
        h = std::min(kTile - sy, size.height - y);
        for (int x = 0, w = 0; x < size.width; x += w) {
            const int sx = (x + ox) % kTile;
            w = std::min(kTile - sx, size.width - x);
            tile(cv::Rect(sx, sy, w, h)).copyTo(field(cv::Rect(x, y, w, h)));
        }
    }
    return field;
}

cv::Mat colorize(const cv::Mat& t, const cv::Scalar& dark, const cv::Scalar& light) {
    // One matrix product per pixel: bgr = (light - dark) / 255 * t + dark.
    cv::Matx<float, 3, 2> m;
    // The second column is the constant term that transform adds. With dark 35 and light 255, t =
    // 128 gives about 145.
    for (int c = 0; c < 3; ++c) {
        m(c, 0) = static_cast<float>((light[c] - dark[c]) / 255.0);
        m(c, 1) = static_cast<float>(dark[c]);
    }
    cv::Mat bgr;
    cv::transform(t, bgr, m);
    return bgr;
}

cv::Mat toBytes(const cv::Mat& value, double scale, double offset) {
    cv::Mat bytes;
    value.convertTo(bytes, CV_8U, scale, offset);
    return bytes;
}

}  // namespace kv::scenegen
