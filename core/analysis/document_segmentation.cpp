// Desk model and foreground mask on the reduced picture.
//
//   features: lightness and two lightness-normalised chroma axes, lightly smoothed
//     -> samples from a band along the border -> colour clusters
//     -> clusters seen all around the border are desk (a page cut by the frame is not)
//     -> first guess of the light: a smooth surface fitted to the border's desk samples
//     -> first classification, lenient with anything darker than the desk (shadows)
//     -> the light measured on the desk pixels of a coarse grid, holes filled (push-pull)
//     -> final classification against the desk under that light
//     -> colours of the foreground scattered all over the picture in small pieces (dots the
//        border misses) made desk, and the picture classified again

#include "analysis/document_segmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "analysis/nearest_centre.h"
#include "analysis/pixel_lanes.h"

namespace kv::analysis {
namespace {

constexpr int kMaxClusters = 6;
// Cells of the picture, and the share of them a scattered desk colour shows in; reduced pixels
// between the foreground's samples.
constexpr int kScatterColumns = 8;
constexpr int kScatterRows = 5;
constexpr double kScatterCells = 0.8;
constexpr int kScatterStep = 4;
// The median share of those cells it covers: dots, not the thin blend where two colours meet,
// nor a document filling them.
constexpr float kMinScatterShare = 0.1f;
constexpr float kMaxScatterShare = 0.5f;
constexpr float kNewClusterDistance = 10.0f;  // feature units: a colour this far is another one
constexpr int kBorderSegments = 24;
// A cluster met in this share of the border's segments is desk; a page cut by the frame covers
// one or two sides at most.
constexpr double kDeskSpread = 0.3;
// Of the border's segments, the most a page the frame cuts may cover in one stretch; and how far
// its colour lies from the desk's (feature units).
constexpr double kMaxPageStretch = 0.6;
constexpr float kPageFromDesk = 40.0f;
constexpr float kThreshold = 4.5f;  // in units of the cluster's spread
constexpr float kMinSigmaLight = 3.0f;
constexpr float kMinSigmaChroma = 3.0f;
constexpr int kCell = 8;  // light grid cell, reduced pixels
constexpr float kMinPaperLight = 150.0f;
constexpr float kMaxPaperChroma = 12.0f;
constexpr float kMaxBoldLight = 100.0f;
constexpr float kMinBoldChroma = 24.0f;
// Border samples of paper's colour in a desk colour that is not, and their share of it, that make
// a desk colour of their own.
constexpr int kMinSplitSamples = 16;
constexpr double kMinSplitShare = 0.3;
constexpr double kMaxPaperDeskShare = 0.005;
// Skin on the two chroma axes: redder than paper's faint tint, less red than a printed orange.
constexpr float kMinSkinRed = 18.0f;
constexpr float kMaxSkinRed = 60.0f;
constexpr float kMinSkinYellow = 12.0f;
constexpr float kMaxSkinYellow = 70.0f;
// Grey levels per unit of spread in the desk contrast picture: the threshold lands near 128.
constexpr float kContrastScale = 28.0f;
// Darker than the desk counts for this much of the difference: shadows stay desk.
constexpr float kShadowWeight = 0.6f;

using Feature = cv::Vec3f;  // lightness 0..255, chroma red-green, chroma blue-yellow

// The neighbour's index, for i one past either end of 0..n-1 mirrored about the end
// (cv::BORDER_REFLECT_101).
int reflected(int i, int n) {
    if (n == 1) return 0;
    return i < 0 ? -i : (i >= n ? 2 * n - 2 - i : i);
}

// The scale of a pixel's chroma by its lightness: the offset keeps the chroma of dark pixels from
// exploding with noise.
template <typename Value>
Value chromaScale(Value light) {
    return 128.0f / (light + 40.0f);
}

// A pixel's chroma on the red-green and blue-yellow axes, at the given scale.
template <typename Value>
std::array<Value, 2> chroma(Value b, Value g, Value r, Value scale) {
    return {(r - g) * scale, (b - 0.5f * (r + g)) * scale};
}

// The features as three planes (lightness, red-green, blue-yellow), so that runs of pixels load
// straight into vectors.
struct Features {
    std::array<cv::Mat, 3> planes;  // CV_32F

    cv::Size size() const { return planes[0].size(); }
    Feature at(int y, int x) const {
        return {planes[0].at<float>(y, x), planes[1].at<float>(y, x), planes[2].at<float>(y, x)};
    }
    std::array<const float*, 3> row(int y) const {
        return {planes[0].ptr<float>(y), planes[1].ptr<float>(y), planes[2].ptr<float>(y)};
    }
};

using PlaneRows = std::array<std::vector<float>, 3>;

// One row of features from one row of each of the blue, green and red planes, before smoothing.
// Four pixels at a time; the last four of the row (at least four long) may overlap the four before.
void featureRow(const std::array<const std::uint8_t*, 3>& bgr, PlaneRows& out) {
    const std::size_t n = out[0].size();
    for (std::size_t x0 = 0; x0 < n; x0 += kLanes) {
        const std::size_t x = std::min(x0, n - kLanes);
        const Lanes b = loadByteLanes(bgr[0] + x), g = loadByteLanes(bgr[1] + x),
                    r = loadByteLanes(bgr[2] + x);
        const Lanes light = (b + g + r) * (1.0f / 3);
        const auto [redGreen, blueYellow] = chroma(b, g, r, chromaScale(light));
        storeLanes(out[0].data() + x, light);
        storeLanes(out[1].data() + x, redGreen);
        storeLanes(out[2].data() + x, blueYellow);
    }
}

// Each value of a row plus its two neighbours.
void tripleSums(const std::vector<float>& row, std::vector<float>& out) {
    const int w = static_cast<int>(row.size());
    out.resize(row.size());
    for (const int x : {0, w - 1}) {
        const auto at = static_cast<std::size_t>(x);
        out[at] = row[static_cast<std::size_t>(reflected(x - 1, w))] + row[at] +
                  row[static_cast<std::size_t>(reflected(x + 1, w))];
    }
    for (std::size_t i = 1; i + 1 < row.size(); ++i) out[i] = row[i - 1] + row[i] + row[i + 1];
}

// The features smoothed by a 3 x 3 mean, made row by row: no second picture of features to go
// through.
Features toFeatures(const cv::Mat& bgr) {
    const int h = bgr.rows;
    const auto n = static_cast<std::size_t>(bgr.cols);
    std::array<cv::Mat, 3> channels;
    cv::split(bgr, channels.data());
    PlaneRows raw;
    for (auto& r : raw) r.resize(n);
    // The sums along three rows, by row index modulo three.
    std::array<PlaneRows, 3> sums;
    std::array<int, 3> held{-1, -1, -1};
    const auto sumsOf = [&](int y) -> const PlaneRows& {
        const auto slot = static_cast<std::size_t>(y % 3);
        if (held[slot] != y) {
            held[slot] = y;
            featureRow({channels[0].ptr<std::uint8_t>(y), channels[1].ptr<std::uint8_t>(y),
                        channels[2].ptr<std::uint8_t>(y)},
                       raw);
            for (std::size_t c = 0; c < 3; ++c) tripleSums(raw[c], sums[slot][c]);
        }
        return sums[slot];
    };
    Features f;
    for (auto& plane : f.planes) plane.create(bgr.size(), CV_32F);
    for (int y = 0; y < h; ++y) {
        const PlaneRows& above = sumsOf(reflected(y - 1, h));
        const PlaneRows& here = sumsOf(y);
        const PlaneRows& below = sumsOf(reflected(y + 1, h));
        for (std::size_t c = 0; c < 3; ++c) {
            const float *a = above[c].data(), *m = here[c].data(), *b = below[c].data();
            auto* d = f.planes[c].ptr<float>(y);
            for (std::size_t i = 0; i < n; ++i) d[i] = (a[i] + m[i] + b[i]) * (1.0f / 9);
        }
    }
    return f;
}

struct Sample {
    cv::Point position;
    Feature feature;
    int segment;
    int side;                // of the frame: top, right, bottom, left
    float along = 0;         // round the border clockwise from the top-left corner
    bool outermost = false;  // on the picture's edge
    int cluster = 0;
};

std::vector<Sample> borderSamples(const Features& features) {
    const int w = features.size().width, h = features.size().height;
    const int band = std::max(2, std::min(w, h) / 40);
    const int step =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(2.0 * (w + h) * band / 1500.0))));
    const double perimeter = 2.0 * (w + h);
    std::vector<Sample> samples;
    const auto add = [&](int x, int y, int depth, double along, int side) {
        Sample s;
        s.position = cv::Point(x, y);
        s.feature = features.at(y, x);
        s.side = side;
        s.along = static_cast<float>(along);
        s.outermost = depth == 0;
        s.segment =
            std::min(kBorderSegments - 1, static_cast<int>(along / perimeter * kBorderSegments));
        samples.push_back(s);
    };
    for (int d = 0; d < band; d += step) {
        for (int x = 0; x < w; x += step) {
            add(x, d, d, x, 0);                          // top, left to right
            add(w - 1 - x, h - 1 - d, d, w + h + x, 2);  // bottom, right to left
        }
        for (int y = band; y < h - band; y += step) {
            add(w - 1 - d, y, d, w + y, 1);            // right, top to bottom
            add(d, h - 1 - y, d, 2.0 * w + h + y, 3);  // left, bottom to top
        }
    }
    return samples;
}

// Spelled out: cv::Vec's loops cost several times as much in the clustering's inner loops.
float distanceSq(const Feature& a, const Feature& b) {
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Each sample's cluster: its nearest centre, measured on the samples' features side by side.
void assignNearest(std::vector<Sample>& samples, const std::vector<Feature>& features,
                   const std::vector<Feature>& centres) {
    std::vector<int> nearest(samples.size());
    nearestCentres(features, centres, nearest);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i].cluster = nearest[i];
}

std::vector<Feature> featuresOf(const std::vector<Sample>& samples) {
    std::vector<Feature> features;
    features.reserve(samples.size());
    for (const Sample& s : samples) features.push_back(s.feature);
    return features;
}

// k-means with farthest-point seeding from the median lightness: deterministic, as many
// clusters as the border has distinct colours (up to a few), and a paper strip on the border
// gets its own cluster instead of pulling a desk cluster towards it.
std::vector<Feature> cluster(std::vector<Sample>& samples) {
    std::vector<float> light;
    light.reserve(samples.size());
    for (const auto& s : samples) light.push_back(s.feature[0]);
    const auto middle = light.begin() + static_cast<long>(light.size() / 2);
    std::nth_element(light.begin(), middle, light.end());
    const float medianLight = *middle;
    const auto seed =
        std::min_element(samples.begin(), samples.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.feature[0] - medianLight) < std::abs(b.feature[0] - medianLight);
        });
    std::vector<Feature> centres{seed->feature};
    std::vector<float> nearest(samples.size(), std::numeric_limits<float>::max());
    while (static_cast<int>(centres.size()) < kMaxClusters) {
        std::size_t far = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            nearest[i] = std::min(nearest[i], distanceSq(samples[i].feature, centres.back()));
            if (nearest[i] > nearest[far]) far = i;
        }
        if (nearest[far] < kNewClusterDistance * kNewClusterDistance) break;
        centres.push_back(samples[far].feature);
    }
    const std::vector<Feature> features = featuresOf(samples);
    for (int iteration = 0; iteration < 6; ++iteration) {
        std::vector<cv::Vec3d> sum(centres.size(), cv::Vec3d(0, 0, 0));
        std::vector<int> count(centres.size(), 0);
        assignNearest(samples, features, centres);
        for (const auto& s : samples) {
            sum[static_cast<std::size_t>(s.cluster)] += cv::Vec3d(s.feature);
            ++count[static_cast<std::size_t>(s.cluster)];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (count[c] > 0) centres[c] = Feature(sum[c] / count[c]);
        }
    }
    return centres;
}

// Both tests always made (&, not &&): the loops asking it of every pixel take several at once.
bool paperLike(const Feature& colour, float minLight = kMinPaperLight) {
    return (colour[0] > minLight) &
           (colour[1] * colour[1] + colour[2] * colour[2] < kMaxPaperChroma * kMaxPaperChroma);
}

bool boldChroma(const Feature& colour) {
    return std::hypot(colour[1], colour[2]) > kMinBoldChroma;
}

// Far from any paper: a busy desk's colour, not a shadow on a light one.
bool boldColour(const Feature& colour) {
    return colour[0] < kMaxBoldLight || boldChroma(colour);
}

// Whether, at most of the places where the cluster's samples along the border's outermost row
// give way to another desk colour, they do so mostly in one step: a page's edge, not the light's
// fall-off, which shades one colour into the next. A soft shadow may blur one.
bool endsSharply(const std::vector<Sample>& samples, int cluster, const std::vector<bool>& desk) {
    std::vector<const Sample*> ring;
    for (const Sample& s : samples) {
        if (s.outermost) ring.push_back(&s);
    }
    if (ring.empty()) return false;
    std::sort(ring.begin(), ring.end(),
              [](const Sample* p, const Sample* q) { return p->along < q->along; });
    const auto n = static_cast<std::ptrdiff_t>(ring.size());
    const auto at = [&](std::ptrdiff_t i) {
        return ring[static_cast<std::size_t>((i % n + n) % n)];
    };
    int ends = 0, sharp = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (at(i)->cluster != cluster) continue;
        for (const std::ptrdiff_t way : {-1, 1}) {
            float step = 0;
            for (std::ptrdiff_t k = 1; k < n; ++k) {
                const Sample* s = at(i + way * k);
                step = std::max(step, distanceSq(at(i + way * (k - 1))->feature, s->feature));
                if (s->cluster == cluster) break;
                if (!desk[static_cast<std::size_t>(s->cluster)]) continue;
                ++ends;
                // The largest step at least half the way: squared, a quarter.
                if (4 * step >= distanceSq(at(i)->feature, s->feature)) ++sharp;
                break;
            }
        }
    }
    return 2 * sharp > ends;
}

// Each cluster's samples in each segment of the border.
struct BorderTally {
    std::vector<std::array<int, kBorderSegments>> perSegment;
    std::array<int, kBorderSegments> segmentTotal{};

    // A twentieth of the segment's samples at least are the cluster's.
    bool metIn(std::size_t cluster, std::size_t segment) const {
        return segmentTotal[segment] > 0 &&
               perSegment[cluster][segment] * 20 >= segmentTotal[segment];
    }
};

// Of the desk clusters, the light colours met along one stretch of the border, far from every
// other desk colour, with nothing but desk along the rest: pages the frame cuts on up to three
// sides, however much of the border they cover. The desk's own light stripes and tiles meet the
// border again and again, and the light's fall-off shades one colour into the next.
std::vector<bool> pagesAlongTheBorder(const std::vector<Sample>& samples,
                                      const std::vector<Feature>& centres,
                                      const std::vector<bool>& desk, const BorderTally& tally) {
    const std::size_t clusterCount = centres.size();
    const auto oneStretch = [&](std::size_t c) {
        int present = 0, stretches = 0;
        for (std::size_t g = 0; g < kBorderSegments; ++g) {
            if (!tally.metIn(c, g)) continue;
            ++present;
            if (!tally.metIn(c, (g + kBorderSegments - 1) % kBorderSegments)) ++stretches;
        }
        return stretches == 1 && present <= kMaxPageStretch * kBorderSegments;
    };
    const auto restIsDesk = [&](std::size_t c) {
        for (std::size_t g = 0; g < kBorderSegments; ++g) {
            if (tally.metIn(c, g)) continue;
            for (std::size_t d = 0; d < clusterCount; ++d) {
                if (!desk[d] && tally.metIn(d, g)) return false;
            }
        }
        return true;
    };
    const auto farFromTheDesk = [&](std::size_t c) {
        bool others = false;
        for (std::size_t d = 0; d < clusterCount; ++d) {
            if (d == c || !desk[d]) continue;
            if (distanceSq(centres[c], centres[d]) < kPageFromDesk * kPageFromDesk) return false;
            others = true;
        }
        return others;
    };
    std::vector<bool> pages(clusterCount);
    for (std::size_t c = 0; c < clusterCount; ++c) {
        pages[c] = desk[c] && !boldColour(centres[c]) && oneStretch(c) && restIsDesk(c) &&
                   farFromTheDesk(c) && endsSharply(samples, static_cast<int>(c), desk);
    }
    return pages;
}

std::vector<bool> deskClusters(const std::vector<Sample>& samples,
                               const std::vector<Feature>& centres) {
    const std::size_t clusterCount = centres.size();
    BorderTally tally;
    tally.perSegment.resize(clusterCount);
    std::vector<std::array<int, 4>> perSide(clusterCount, std::array<int, 4>{});
    std::array<int, 4> sideTotal{};
    std::vector<int> total(clusterCount, 0);
    for (auto& p : tally.perSegment) p.fill(0);
    for (const auto& s : samples) {
        const auto c = static_cast<std::size_t>(s.cluster);
        ++tally.perSegment[c][static_cast<std::size_t>(s.segment)];
        ++tally.segmentTotal[static_cast<std::size_t>(s.segment)];
        ++perSide[c][static_cast<std::size_t>(s.side)];
        ++sideTotal[static_cast<std::size_t>(s.side)];
        ++total[c];
    }
    std::vector<bool> widespread(clusterCount), crosses(clusterCount), around(clusterCount);
    for (std::size_t c = 0; c < clusterCount; ++c) {
        int present = 0;
        for (std::size_t g = 0; g < kBorderSegments; ++g) present += tally.metIn(c, g) ? 1 : 0;
        widespread[c] = present >= kDeskSpread * kBorderSegments;
        std::array<bool, 4> onSide{};
        for (std::size_t k = 0; k < 4; ++k) onSide[k] = perSide[c][k] * 10 >= sideTotal[k];
        crosses[c] = (onSide[0] && onSide[2]) || (onSide[1] && onSide[3]);
        around[c] = std::count(onSide.begin(), onSide.end(), true) >= 3;
    }
    // A colour seen all around the border, or crossing the picture (a plank of another shade), is
    // desk. Paper's colour must be both: a page cut by the frame may cover much of the border
    // but meets one side of it, or two that meet at a corner; a long page cut at both ends
    // crosses the picture but covers little of the border.
    std::vector<bool> desk(clusterCount, false);
    for (std::size_t c = 0; c < clusterCount; ++c) {
        desk[c] = paperLike(centres[c]) ? widespread[c] && crosses[c] : widespread[c] || crosses[c];
    }
    // On a dark or bold desk holding most of the border and met on three sides of it at least, a
    // light colour met on fewer (white, grey, cream) is a page the frame cuts, its shaded part
    // too: no plank of another shade, nor a desk colour seen all around.
    const auto holdsTheBorder = [&](std::size_t c) {
        return desk[c] && boldColour(centres[c]) && around[c] &&
               2 * total[c] > static_cast<int>(samples.size());
    };
    bool oneBoldDesk = false;
    for (std::size_t c = 0; c < clusterCount; ++c) oneBoldDesk = oneBoldDesk || holdsTheBorder(c);
    for (std::size_t c = 0; c < clusterCount && oneBoldDesk; ++c) {
        if (!boldColour(centres[c])) desk[c] = desk[c] && around[c];
    }
    const std::vector<bool> pages = pagesAlongTheBorder(samples, centres, desk, tally);
    for (std::size_t c = 0; c < clusterCount; ++c) desk[c] = desk[c] && !pages[c];
    if (std::none_of(desk.begin(), desk.end(), [](bool d) { return d; })) desk = widespread;
    if (std::none_of(desk.begin(), desk.end(), [](bool d) { return d; })) {
        desk[static_cast<std::size_t>(std::max_element(total.begin(), total.end()) -
                                      total.begin())] = true;
    }
    return desk;
}

// log lightness = per-cluster level + a quadratic surface over the picture, fitted on the
// border's desk samples with the worst third of residuals dropped once. The surface,
// exponentiated, is the first guess of the light on a coarse grid.
cv::Mat borderLight(const std::vector<Sample>& samples, const std::vector<bool>& desk,
                    std::size_t clusterCount, cv::Size frame, cv::Size grid) {
    const int unknowns = 5 + static_cast<int>(clusterCount);
    const auto terms = [&](cv::Point p, double* row) {
        const double x = 2.0 * p.x / frame.width - 1, y = 2.0 * p.y / frame.height - 1;
        row[0] = x, row[1] = y, row[2] = x * x, row[3] = y * y, row[4] = x * y;
    };
    std::vector<bool> used(samples.size(), true);
    // Each desk sample's log lightness, taken once for both rounds' fits and residuals.
    std::vector<double> logLight(samples.size(), 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (desk[static_cast<std::size_t>(samples[i].cluster)])
            logLight[i] = std::log(samples[i].feature[0] + 1.0);
    }
    cv::Mat solution = cv::Mat::zeros(unknowns, 1, CV_64F);
    for (int round = 0; round < 2; ++round) {
        cv::Mat ata = cv::Mat::zeros(unknowns, unknowns, CV_64F);
        cv::Mat atb = cv::Mat::zeros(unknowns, 1, CV_64F);
        std::vector<double> row(static_cast<std::size_t>(unknowns));
        int n = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            if (!desk[static_cast<std::size_t>(s.cluster)] || !used[i]) continue;
            std::fill(row.begin(), row.end(), 0.0);
            terms(s.position, row.data());
            row[static_cast<std::size_t>(5 + s.cluster)] = 1;
            const double v = logLight[i];
            // The row is zero but for the terms and the sample's cluster: products with the rest
            // add nothing.
            const std::array<int, 6> set{0, 1, 2, 3, 4, 5 + s.cluster};
            for (const int a : set) {
                const double ra = row[static_cast<std::size_t>(a)];
                if (ra == 0) continue;
                auto* out = ata.ptr<double>(a);
                for (const int b : set) out[b] += ra * row[static_cast<std::size_t>(b)];
                atb.at<double>(a) += ra * v;
            }
            ++n;
        }
        if (n < 4 * unknowns) break;
        for (int a = 5; a < unknowns; ++a) {
            if (ata.at<double>(a, a) == 0) ata.at<double>(a, a) = 1;
        }
        if (!cv::solve(ata, atb, solution, cv::DECOMP_CHOLESKY)) {
            solution = cv::Mat::zeros(unknowns, 1, CV_64F);
            break;
        }
        std::vector<double> residuals;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            if (!desk[static_cast<std::size_t>(s.cluster)]) continue;
            terms(s.position, row.data());
            double model = solution.at<double>(5 + s.cluster);
            for (int t = 0; t < 5; ++t)
                model += solution.at<double>(t) * row[static_cast<std::size_t>(t)];
            residuals.push_back(std::abs(logLight[i] - model));
        }
        std::vector<double> sorted = residuals;
        const auto cut = sorted.begin() + static_cast<long>(sorted.size() * 2 / 3);
        std::nth_element(sorted.begin(), cut, sorted.end());
        const double limit = std::max(0.01, *cut);
        std::size_t r = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (!desk[static_cast<std::size_t>(samples[i].cluster)]) continue;
            used[i] = residuals[r++] <= limit;
        }
    }
    cv::Mat light(grid, CV_32F);
    double row[5];
    for (int gy = 0; gy < grid.height; ++gy) {
        for (int gx = 0; gx < grid.width; ++gx) {
            terms(cv::Point(gx * kCell + kCell / 2, gy * kCell + kCell / 2), row);
            double s = 0;
            for (int t = 0; t < 5; ++t) s += solution.at<double>(t) * row[t];
            light.at<float>(gy, gx) = static_cast<float>(std::exp(s));
        }
    }
    return light;
}

// Fills cells without weight from coarser levels of a weighted pyramid (push-pull).
cv::Mat pushPull(const cv::Mat& sum, const cv::Mat& weight) {
    if (sum.cols <= 1 && sum.rows <= 1) {
        cv::Mat v(sum.size(), CV_32F);
        const float w = weight.at<float>(0, 0);
        v.at<float>(0, 0) = w > 0 ? sum.at<float>(0, 0) / w : 1.0f;
        return v;
    }
    const cv::Size half((sum.cols + 1) / 2, (sum.rows + 1) / 2);
    cv::Mat sumHalf = cv::Mat::zeros(half, CV_32F), weightHalf = cv::Mat::zeros(half, CV_32F);
    for (int y = 0; y < sum.rows; ++y) {
        for (int x = 0; x < sum.cols; ++x) {
            sumHalf.at<float>(y / 2, x / 2) += sum.at<float>(y, x);
            weightHalf.at<float>(y / 2, x / 2) += weight.at<float>(y, x);
        }
    }
    const cv::Mat coarse = pushPull(sumHalf, weightHalf);
    cv::Mat value(sum.size(), CV_32F);
    for (int y = 0; y < sum.rows; ++y) {
        for (int x = 0; x < sum.cols; ++x) {
            const float w = weight.at<float>(y, x);
            const float fromCoarse = coarse.at<float>(y / 2, x / 2);
            // Blend towards the coarse level as the cell's own evidence thins out.
            const float own = w > 0 ? sum.at<float>(y, x) / w : 0.0f;
            const float trust = std::min(1.0f, w / 8.0f);
            value.at<float>(y, x) = trust * own + (1 - trust) * fromCoarse;
        }
    }
    return value;
}

struct DeskCluster {
    Feature mean;
    Feature inverseSigma;
};

std::vector<DeskCluster> deskModel(const std::vector<Sample>& samples,
                                   const std::vector<bool>& desk, std::size_t clusterCount) {
    std::vector<int> size(clusterCount, 0);
    for (const auto& s : samples) ++size[static_cast<std::size_t>(s.cluster)];
    std::vector<std::size_t> order(clusterCount);
    for (std::size_t c = 0; c < clusterCount; ++c) order[c] = c;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    std::vector<DeskCluster> model;
    for (const std::size_t c : order) {
        if (!desk[c]) continue;
        cv::Vec3d sum(0, 0, 0), sumSq(0, 0, 0);
        int n = 0;
        for (const auto& s : samples) {
            if (static_cast<std::size_t>(s.cluster) != c) continue;
            sum += cv::Vec3d(s.feature);
            ++n;
        }
        if (n == 0) continue;
        const cv::Vec3d mean = sum / n;
        for (const auto& s : samples) {
            if (static_cast<std::size_t>(s.cluster) != c) continue;
            const cv::Vec3d d = cv::Vec3d(s.feature) - mean;
            sumSq += d.mul(d);
        }
        DeskCluster dc;
        dc.mean = Feature(mean);
        const double floors[3] = {kMinSigmaLight, kMinSigmaChroma, kMinSigmaChroma};
        for (int i = 0; i < 3; ++i) {
            dc.inverseSigma[i] =
                static_cast<float>(1.0 / std::max(floors[i], std::sqrt(sumSq[i] / n)));
        }
        model.push_back(dc);
    }
    return model;
}

// The desk's colours as spans: each cluster, then the blend between two clusters near each
// other in colour (wood grain, the soft edge between two colours of a pattern).
struct DeskSpan {
    Feature start;
    Feature along;  // to the other end, in units of spread; zero for a lone cluster
    Feature inverseSigma;
    float inverseLengthSq = 0;
};

// Beyond this distance, in units of spread, the desk contrast picture is saturated.
constexpr float kFarDistance = 255.0f / kContrastScale;
constexpr float kFarSq = kFarDistance * kFarDistance;

constexpr float kMaxBlendDistance = 90.0f;

std::vector<DeskSpan> deskSpans(const std::vector<DeskCluster>& model) {
    std::vector<DeskSpan> spans;
    for (const auto& c : model) spans.push_back({c.mean, Feature(0, 0, 0), c.inverseSigma, 0});
    for (std::size_t i = 0; i < model.size(); ++i) {
        for (std::size_t j = i + 1; j < model.size(); ++j) {
            if (distanceSq(model[i].mean, model[j].mean) > kMaxBlendDistance * kMaxBlendDistance)
                continue;
            DeskSpan s;
            s.start = model[i].mean;
            for (int k = 0; k < 3; ++k)
                s.inverseSigma[k] = std::min(model[i].inverseSigma[k], model[j].inverseSigma[k]);
            s.along = (model[j].mean - model[i].mean).mul(s.inverseSigma);
            s.inverseLengthSq = 1.0f / std::max(1e-6f, s.along.dot(s.along));
            spans.push_back(s);
        }
    }
    return spans;
}

// The features of four pixels of a row.
struct FourPixels {
    std::array<Lanes, 3> feature;
    FourPixels(const std::array<const float*, 3>& rows, const std::array<int, kLanes>& xs)
        : feature{gatherLanes(rows[0], xs), gatherLanes(rows[1], xs), gatherLanes(rows[2], xs)} {}
    FourPixels(const std::array<const float*, 3>& rows, int x0, int w)
        : feature{loadLanes(rows[0], x0, w), loadLanes(rows[1], x0, w), loadLanes(rows[2], x0, w)} {
    }
};

// The desk colours, for measuring pixels against.
class DeskColours {
public:
    explicit DeskColours(const std::vector<DeskSpan>& spans) {
        for (const DeskSpan& s : spans) {
            LaneSpan l;
            for (int c = 0; c < 3; ++c) {
                l.start[c] = Lanes{} + s.start[c];
                l.along[c] = Lanes{} + s.along[c];
                l.inverseSigma[c] = Lanes{} + s.inverseSigma[c];
            }
            l.inverseLengthSq = Lanes{} + s.inverseLengthSq;
            spans_.push_back(l);
        }
        lone_ = static_cast<std::size_t>(
            std::find_if(spans.begin(), spans.end(),
                         [](const DeskSpan& s) { return s.inverseLengthSq > 0; }) -
            spans.begin());
    }

    // Squared distance, in units of spread, to the desk under the given light: to the first
    // colour, in order, within `enough` (a unit of spread: most pixels of a plain desk are well
    // inside the first), or else to the nearest. Past the far distance, only that it is far counts.
    Lanes distanceSq(const std::array<Lanes, 3>& f, Lanes light, float enough) const {
        const Lanes floor = Lanes{} + 0.05f;
        const std::array<Lanes, 3> lit{f[0] / (light > floor ? light : floor), f[1], f[2]};
        Lanes best = Lanes{} + kNone;
        LaneMask open = ~LaneMask{};  // lanes still looking for a colour within enough
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const LaneSpan& s = spans_[i];
            std::array<Lanes, 3> p;
            for (int c = 0; c < 3; ++c) p[c] = (lit[c] - s.start[c]) * s.inverseSigma[c];
            // A lone colour has no blend to run along.
            if (i >= lone_) {
                Lanes t = ((p[0] * s.along[0] + p[1] * s.along[1]) + p[2] * s.along[2]) *
                          s.inverseLengthSq;
                t = t < 0.0f ? Lanes{} : (1.0f < t ? Lanes{} + 1.0f : t);
                for (int c = 0; c < 3; ++c) p[c] = p[c] - s.along[c] * t;
            }
            p[0] = p[0] < 0.0f ? p[0] * kShadowWeight : p[0];
            const Lanes d = (p[0] * p[0] + p[1] * p[1]) + p[2] * p[2];
            best = (open & (d < best)) ? d : best;
            open &= d >= enough;
            if (noneSet(open)) break;
        }
        return best;
    }

private:
    static constexpr float kNone = std::numeric_limits<float>::max();

    // A span's values in every lane, spread once rather than for every four pixels.
    struct LaneSpan {
        std::array<Lanes, 3> start, along, inverseSigma;
        Lanes inverseLengthSq;
    };
    std::vector<LaneSpan> spans_;
    std::size_t lone_ = 0;  // the lone colours, listed first
};

// A desk colour too tinted on the whole to pass for paper may be two that the border shows too
// little of to tell apart, white stripes and cream ones: its paper-coloured samples, a good share
// of it, become a desk colour of their own.
void splitOffPaper(std::vector<Sample>& samples, std::vector<Feature>& centres,
                   std::vector<bool>& desk, float minLight) {
    const std::size_t count = centres.size();
    for (std::size_t c = 0; c < count; ++c) {
        if (!desk[c] || paperLike(centres[c], minLight)) continue;
        std::vector<Sample*> paper;
        cv::Vec3d paperSum(0, 0, 0), restSum(0, 0, 0);
        int total = 0;
        for (Sample& s : samples) {
            if (s.cluster != static_cast<int>(c)) continue;
            ++total;
            if (paperLike(s.feature, minLight)) {
                paper.push_back(&s);
                paperSum += cv::Vec3d(s.feature);
            } else {
                restSum += cv::Vec3d(s.feature);
            }
        }
        const auto shown = static_cast<int>(paper.size());
        if (shown < kMinSplitSamples || shown < kMinSplitShare * total || shown == total) continue;
        const int id = static_cast<int>(centres.size());
        centres.push_back(Feature(paperSum / shown));
        desk.push_back(true);
        centres[c] = Feature(restSum / (total - shown));
        for (Sample* s : paper) s->cluster = id;
    }
}

// A white or light-grey part of a busy desk (a stripe, a tile) looks like paper to the desk
// model. Counting those colours as foreground instead finds the page among them; the pieces of
// desk that come with it are thin or detached and fall away later. False when there is nothing
// to drop: a desk of paper colours only (a light desk with its shadows), or none of them.
// Among bold hues any grey but a dark one may be paper in dim light, towards the frame's corners
// or in a shadow; among greys only the light ones, the others being the desk's own shading.
bool dropPaperColours(std::vector<Sample>& samples, std::vector<Feature>& centres,
                      std::vector<bool>& desk) {
    bool boldHues = false;
    for (std::size_t c = 0; c < centres.size(); ++c)
        boldHues = boldHues || (desk[c] && boldChroma(centres[c]));
    const float minLight = boldHues ? kMaxBoldLight : kMinPaperLight;
    splitOffPaper(samples, centres, desk, minLight);
    bool dropped = false, kept = false;
    for (std::size_t c = 0; c < centres.size(); ++c) {
        if (!desk[c]) continue;
        if (paperLike(centres[c], minLight)) {
            desk[c] = false;
            dropped = true;
        } else {
            kept = kept || boldColour(centres[c]);
        }
    }
    if (!kept && dropped) return false;
    return dropped;
}

// Foreground against the desk clusters marked in `desk`, and how far from the desk each pixel
// is when `contrast` is given.
cv::Mat classify(const Features& features, std::vector<Sample> samples,
                 const std::vector<Feature>& centres, const std::vector<bool>& desk,
                 cv::Mat* contrast = nullptr) {
    const int w = features.size().width, h = features.size().height;
    const cv::Size grid((w + kCell - 1) / kCell, (h + kCell - 1) / kCell);

    // The model's lightness is relative to the first guess of the light.
    const cv::Mat guess = borderLight(samples, desk, centres.size(), features.size(), grid);
    for (auto& s : samples) {
        s.feature[0] /=
            std::max(0.05f, guess.at<float>(s.position.y / kCell, s.position.x / kCell));
    }
    const std::vector<DeskCluster> model = deskModel(samples, desk, centres.size());
    if (model.empty()) return {};

    // The light as the desk pixels show it, cell by cell; every other pixel is plenty. A pixel
    // counts when its colour is a desk colour and it is no brighter than that desk: shadows in,
    // paper out, even where paper and desk differ in lightness only.
    cv::Mat lightSum = cv::Mat::zeros(grid, CV_32F), lightWeight = cv::Mat::zeros(grid, CV_32F);
    // The model's values in every lane, spread once rather than for every four pixels.
    struct LaneCluster {
        std::array<Lanes, 3> mean, inverseSigma;
    };
    std::vector<LaneCluster> laneModel;
    for (const DeskCluster& dc : model) {
        LaneCluster& l = laneModel.emplace_back();
        for (int c = 0; c < 3; ++c) {
            l.mean[c] = Lanes{} + dc.mean[c];
            l.inverseSigma[c] = Lanes{} + dc.inverseSigma[c];
        }
    }
    static_assert(kCell == 2 * kLanes);
    for (int y = 0; y < h; y += 2) {
        const auto f = features.row(y);
        float* sumRow = lightSum.ptr<float>(y / kCell);
        float* weightRow = lightWeight.ptr<float>(y / kCell);
        const float* guessRow = guess.ptr<float>(y / kCell);
        for (int x0 = 0; x0 < w; x0 += kCell) {
            // Every other pixel of the cell's row, one in each lane; past the picture, none.
            const std::array<int, kLanes> xs{x0, std::min(x0 + 2, w - 1), std::min(x0 + 4, w - 1),
                                             std::min(x0 + 6, w - 1)};
            const FourPixels pixels(f, xs);
            const Lanes lightness = pixels.feature[0] / std::max(0.05f, guessRow[x0 / kCell]);
            Lanes bestDistance = Lanes{} + kThreshold * kThreshold, bestLight{};
            LaneMask found{};
            for (const LaneCluster& dc : laneModel) {
                const Lanes dl = (lightness - dc.mean[0]) * dc.inverseSigma[0];
                const Lanes da = (pixels.feature[1] - dc.mean[1]) * dc.inverseSigma[1];
                const Lanes db = (pixels.feature[2] - dc.mean[2]) * dc.inverseSigma[2];
                const Lanes dls = dl < 0.0f ? dl * 0.35f : dl;
                const Lanes d = (da * da + db * db) + dls * dls;
                const LaneMask nearer = (dl <= 1.5f) & (d < bestDistance);
                bestDistance = nearer ? d : bestDistance;
                bestLight = nearer ? dc.mean[0] : bestLight;
                found |= nearer;
            }
            // Each lane's share of its desk's light, as std::max(1.0f, light) divides it.
            const Lanes share = pixels.feature[0] / (bestLight > 1.0f ? bestLight : Lanes{} + 1.0f);
            for (int k = 0; k < kLanes && x0 + 2 * k < w; ++k) {
                if (!found[k]) continue;
                sumRow[x0 / kCell] += share[k];
                weightRow[x0 / kCell] += 1;
            }
        }
    }
    cv::Mat light = pushPull(lightSum, lightWeight);
    cv::blur(light, light, cv::Size(3, 3));
    cv::Mat lightFull;
    cv::resize(light, lightFull, features.size(), 0, 0, cv::INTER_LINEAR);

    const DeskColours colours(deskSpans(model));
    cv::Mat mask(features.size(), CV_8UC1);
    if (contrast) contrast->create(features.size(), CV_8UC1);
    const float limitSq = kThreshold * kThreshold;
    // Without the contrast, any desk colour within the limit settles a pixel.
    const float enough = contrast ? 1.0f : limitSq;
    for (int y = 0; y < h; ++y) {
        const auto f = features.row(y);
        const float* l = lightFull.ptr<float>(y);
        auto* m = mask.ptr<std::uint8_t>(y);
        auto* c = contrast ? contrast->ptr<std::uint8_t>(y) : nullptr;
        for (int x0 = 0; x0 < w; x0 += kLanes) {
            const Lanes d =
                colours.distanceSq(FourPixels(f, x0, w).feature, loadLanes(l, x0, w), enough);
            storeByteLanes(m + x0, d > limitSq ? Lanes{} + 255.0f : Lanes{}, w - x0);
            if (c)
                storeByteLanes(
                    c + x0, squareRoot(d < kFarSq ? d : Lanes{} + kFarSq) * kContrastScale, w - x0);
        }
    }
    return mask;
}

cv::Mat skinMask(const Features& features) {
    cv::Mat skin(features.size(), CV_8UC1);
    for (int y = 0; y < skin.rows; ++y) {
        const auto f = features.row(y);
        auto* m = skin.ptr<std::uint8_t>(y);
        for (int x0 = 0; x0 < skin.cols; x0 += kLanes) {
            const Lanes redGreen = loadLanes(f[1], x0, skin.cols);
            const Lanes blueYellow = loadLanes(f[2], x0, skin.cols);
            const LaneMask skinColour = (redGreen >= kMinSkinRed) & (redGreen <= kMaxSkinRed) &
                                        (blueYellow <= -kMinSkinYellow) &
                                        (blueYellow >= -kMaxSkinYellow);
            storeByteLanes(m + x0, skinColour ? Lanes{} + 255.0f : Lanes{}, skin.cols - x0);
        }
    }
    return skin;
}

// Whether more than a trace of the desk is paper-coloured: white or light-grey pixels the mask
// calls desk.
bool paperColouredDesk(const Features& features, const cv::Mat& mask) {
    const double most = kMaxPaperDeskShare * static_cast<double>(mask.total());
    int paperDesk = 0;
    for (int y = 0; y < mask.rows && paperDesk <= most; ++y) {
        const auto f = features.row(y);
        const auto* m = mask.ptr<std::uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            paperDesk += (m[x] == 0) & paperLike({f[0][x], f[1][x], f[2][x]});
    }
    return paperDesk > most;
}

// Colours the border hardly shows, scattered over the whole picture in small pieces: the dots of a
// polka-dot desk whose rows miss the border. They are desk too; a document's colour lies in one
// place, and fills the cells it covers. Adds them to the clusters as desk, with samples of them
// from the picture's foreground; false when there are none.
bool addScatteredColours(const Features& features, const cv::Mat& foreground,
                         std::vector<Sample>& samples, std::vector<Feature>& centres,
                         std::vector<bool>& desk) {
    constexpr std::size_t kCells = kScatterColumns * kScatterRows;
    const int w = foreground.cols, h = foreground.rows;
    const auto cellOf = [&](cv::Point p) {
        return static_cast<std::size_t>((p.y * kScatterRows / h) * kScatterColumns +
                                        p.x * kScatterColumns / w);
    };
    // Shown in a cell: more than a trace of it. (A tiny picture leaves cells without samples.)
    std::array<int, kCells> cellSamples{};
    const auto shownIn = [&](const std::array<int, kCells>& count, std::size_t cell) {
        return cellSamples[cell] > 0 && count[cell] * 50 >= cellSamples[cell];
    };
    std::vector<Sample> inside;
    std::array<int, kCells> cellForeground{};
    for (int y = kScatterStep / 2; y < h; y += kScatterStep) {
        const auto* m = foreground.ptr<std::uint8_t>(y);
        for (int x = kScatterStep / 2; x < w; x += kScatterStep) {
            const std::size_t cell = cellOf({x, y});
            ++cellSamples[cell];
            if (m[x] == 0) continue;
            ++cellForeground[cell];
            inside.push_back({{x, y}, features.at(y, x), 0, 0});
        }
    }
    const auto inMostCells = [&](const std::array<int, kCells>& count) {
        std::size_t cells = 0;
        for (std::size_t c = 0; c < kCells; ++c) cells += shownIn(count, c) ? 1 : 0;
        return static_cast<double>(cells) >= kScatterCells * kCells;
    };
    if (inside.size() < 64 || !inMostCells(cellForeground)) return false;

    // Clustered on a third of them: the colours are plain to see in fewer.
    std::vector<Sample> some;
    for (std::size_t i = 0; i < inside.size(); i += 3) some.push_back(inside[i]);
    const std::vector<Feature> colours = cluster(some);
    std::vector<std::array<int, kCells>> perCell(colours.size(), std::array<int, kCells>{});
    assignNearest(inside, featuresOf(inside), colours);
    for (const Sample& s : inside) {
        ++perCell[static_cast<std::size_t>(s.cluster)][cellOf(s.position)];
    }
    bool added = false;
    for (std::size_t c = 0; c < colours.size(); ++c) {
        if (!boldColour(colours[c]) || !inMostCells(perCell[c])) continue;
        std::vector<float> shares;
        for (std::size_t k = 0; k < kCells; ++k) {
            if (shownIn(perCell[c], k))
                shares.push_back(static_cast<float>(perCell[c][k]) / cellSamples[k]);
        }
        const auto middle = shares.begin() + static_cast<long>(shares.size() / 2);
        std::nth_element(shares.begin(), middle, shares.end());
        if (*middle < kMinScatterShare || *middle > kMaxScatterShare) continue;
        const int id = static_cast<int>(centres.size());
        centres.push_back(colours[c]);
        desk.push_back(true);
        for (Sample s : inside) {
            if (s.cluster != static_cast<int>(c)) continue;
            s.cluster = id;
            samples.push_back(s);
        }
        added = true;
    }
    return added;
}

}  // namespace

bool boldHue(const cv::Vec3b& bgr) {
    const float b = bgr[0], g = bgr[1], r = bgr[2];
    const auto [redGreen, blueYellow] = chroma(b, g, r, chromaScale((b + g + r) * (1.0f / 3)));
    return std::hypot(redGreen, blueYellow) > kMinBoldChroma;
}

DocumentMasks segmentDocuments(const cv::Mat& smallBgr) {
    if (smallBgr.cols < 8 || smallBgr.rows < 8) return {};
    const Features features = toFeatures(smallBgr);
    std::vector<Sample> samples = borderSamples(features);
    if (samples.size() < 64) return {};
    std::vector<Feature> centres = cluster(samples);
    std::vector<bool> desk = deskClusters(samples, centres);
    DocumentMasks masks;
    masks.desk = classify(features, samples, centres, desk, &masks.deskContrast);
    if (addScatteredColours(features, masks.desk, samples, centres, desk))
        masks.desk = classify(features, samples, centres, desk, &masks.deskContrast);
    masks.unlikePaper = !paperColouredDesk(features, masks.desk);
    if (dropPaperColours(samples, centres, desk))
        masks.paper = classify(features, samples, centres, desk);
    masks.skin = skinMask(features);
    return masks;
}

}  // namespace kv::analysis
