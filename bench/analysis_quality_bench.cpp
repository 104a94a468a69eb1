// How well the page finder and the deskew do on generated scenes of known answer: mean Jaccard
// index overall and per condition, document counts on multi-document scenes, pages found on
// empty desks, and the angle and aspect-ratio errors of the upright crops.
//
// One pass over the scene set for each frame size; the figures are the counters (the time is the
// whole pass).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/document_deskew.h"
#include "analysis/document_finder.h"
#include "analysis/quad.h"
#include "tools/scenegen/scene.h"

namespace {

using kv::analysis::Quad;

constexpr int kSceneCount = 1200;

// KV_QUALITY_SCENES=n runs the first n scenes only, KV_QUALITY_ONLY=i,j,... those scenes of the
// set only (a quick look while tuning; the figures that count come from the whole set).
// KV_QUALITY_SEED=s generates another set of scenes.
// KV_QUALITY_DUMP=<folder> writes a picture of every scene that went wrong there, truth in green
// and detections in red, and lists them on stderr.
int sceneCount() {
    const char* n = std::getenv("KV_QUALITY_SCENES");
    const int count = n ? std::atoi(n) : 0;
    return count > 0 ? count : kSceneCount;
}

std::uint64_t setSeed() {
    const char* seed = std::getenv("KV_QUALITY_SEED");
    return seed ? std::strtoull(seed, nullptr, 10) : kv::scenegen::kQualitySetSeed;
}

// The indices of the set's scenes to run, in order: those listed in `only` (i,j,...), or all.
std::vector<std::size_t> sceneIndices(const char* only, std::size_t setSize) {
    std::vector<std::size_t> indices;
    if (only) {
        for (const char* p = only; *p != '\0';) {
            char* end = nullptr;
            const unsigned long index = std::strtoul(p, &end, 10);
            if (end == p) break;
            if (index < setSize) indices.push_back(index);
            p = *end == ',' ? end + 1 : end;
        }
        return indices;
    }
    for (std::size_t i = 0; i < setSize; ++i) indices.push_back(i);
    return indices;
}

void drawQuad(cv::Mat& image, const Quad& quad, const cv::Scalar& colour) {
    std::vector<cv::Point> points;
    for (const auto& c : quad.corners) points.emplace_back(cv::Point(c * 8.0f));
    cv::polylines(image, points, true, colour, 2, cv::LINE_AA, 3);
}

// The desk's name, and the pattern of a patterned one: "patterned-mosaic".
std::string deskLabel(const kv::scenegen::Scene& scene) {
    const std::string name = kv::scenegen::deskName(scene.options.desk);
    return scene.deskPattern.empty() ? name : name + "-" + scene.deskPattern;
}

void dumpFailure(int index, const kv::scenegen::Scene& scene, const std::vector<Quad>& found,
                 double worst) {
    const char* folder = std::getenv("KV_QUALITY_DUMP");
    if (!folder) return;
    std::fprintf(stderr, "scene %d %s desk %s: %zu true, %zu found, worst %.3f\n", index,
                 kv::scenegen::conditionName(scene.options).c_str(), deskLabel(scene).c_str(),
                 scene.documents.size(), found.size(), worst);
    cv::Mat picture = scene.image.clone();
    for (const auto& d : scene.documents) drawQuad(picture, d.quad, cv::Scalar(0, 220, 0));
    for (const auto& q : found) drawQuad(picture, q, cv::Scalar(0, 0, 255));
    cv::imwrite(std::string(folder) + "/scene_" + std::to_string(index) + ".png", picture);
}

struct Mean {
    double sum = 0;
    int count = 0;
    void add(double v) {
        sum += v;
        ++count;
    }
    double value() const { return count > 0 ? sum / count : 0; }
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Detected corners turned so corner 0 is the one nearest the truth's corner 0: both are
// ordered from the top-left, but for a page near 45 degrees the two may start one apart.
void alignTo(const Quad& truth, Quad& detected) {
    int bestShift = 0;
    double best = 1e300;
    for (int shift = 0; shift < 4; ++shift) {
        double d = 0;
        for (int i = 0; i < 4; ++i) {
            d += cv::norm(truth.corners[static_cast<std::size_t>(i)] -
                          detected.corners[static_cast<std::size_t>((i + shift) % 4)]);
        }
        if (d < best) {
            best = d;
            bestShift = shift;
        }
    }
    Quad turned;
    for (int i = 0; i < 4; ++i) {
        turned.corners[static_cast<std::size_t>(i)] =
            detected.corners[static_cast<std::size_t>((i + bestShift) % 4)];
    }
    detected = turned;
}

// The truth outline seen in the upright crop made from the detected one: its sides should be
// level and plumb, its proportions those of the page.
struct DeskewError {
    double angleDegrees;
    double aspect;
};

DeskewError deskewError(const Quad& truth, double trueAspect, const Quad& detected,
                        cv::Size frame) {
    const double aspect = kv::analysis::estimateAspectRatio(detected, frame);
    const float w = 1000.0f * static_cast<float>(aspect);
    const float h = 1000.0f;
    const std::array<cv::Point2f, 4> target{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h),
                                            cv::Point2f(0, h)};
    const cv::Mat m = cv::getPerspectiveTransform(detected.corners.data(), target.data());
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(std::vector<cv::Point2f>(truth.corners.begin(), truth.corners.end()),
                             mapped, m);
    double angle = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f d =
            mapped[static_cast<std::size_t>((i + 1) % 4)] - mapped[static_cast<std::size_t>(i)];
        // Sides 0 and 2 should be level, 1 and 3 plumb.
        const double a = i % 2 == 0 ? std::atan2(d.y, d.x) : std::atan2(-d.x, d.y);
        double deg = std::abs(a) * 180 / std::numbers::pi;
        if (deg > 90) deg = 180 - deg;
        angle += deg / 4;
    }
    return {angle, std::abs(aspect - trueAspect) / trueAspect};
}

// The set as generated (1920 x 1080), and the same scenes framed by a 4:3 sensor of the size the
// speed goals are set at: the reduced copy is taller there, and every proportion tuned on the
// first is tried on another.
const cv::Size kSensorFrames[] = {{1920, 1080}, {3648, 2736}};

void BM_DetectionQuality(benchmark::State& state) {
    const char* only = std::getenv("KV_QUALITY_ONLY");
    auto scenes = kv::scenegen::sceneSet(only ? kSceneCount : sceneCount(), setSeed());
    const cv::Size frame = kSensorFrames[state.range(0)];
    for (auto& options : scenes) options.size = frame;
    state.SetLabel(std::to_string(frame.width) + "x" + std::to_string(frame.height));
    for (auto _ : state) {
        Mean overall, countsRight, emptyClean, angleError, aspectError, missed, extra, allRight;
        std::map<std::string, Mean> perCondition, perDesk, perPattern;
        std::vector<double> angles, aspects;
        for (const std::size_t index : sceneIndices(only, scenes.size())) {
            const auto& options = scenes[index];
            const auto scene = kv::scenegen::renderScene(options);
            const auto found = kv::analysis::findDocuments(scene.image, 128);
            const std::string condition = kv::scenegen::conditionName(options);
            extra.add(found.size() > scene.documents.size() ? 1 : 0);
            if (scene.documents.empty()) {
                emptyClean.add(found.empty() ? 1 : 0);
                allRight.add(found.empty() ? 1 : 0);
                if (!found.empty()) dumpFailure(static_cast<int>(index), scene, found, 0);
                continue;
            }
            if (scene.documents.size() > 1) {
                countsRight.add(found.size() == scene.documents.size() ? 1 : 0);
            }
            double worst = 1;
            // Each true document against its best detection, one detection per document.
            std::vector<bool> used(found.size(), false);
            for (const auto& truth : scene.documents) {
                double best = 0;
                std::size_t bestIndex = found.size();
                for (std::size_t i = 0; i < found.size(); ++i) {
                    if (used[i]) continue;
                    const double j =
                        kv::analysis::jaccard(truth.quad, found[i], scene.image.size());
                    if (j > best) {
                        best = j;
                        bestIndex = i;
                    }
                }
                overall.add(best);
                worst = std::min(worst, best);
                perCondition[condition].add(best);
                perDesk[kv::scenegen::deskName(options.desk)].add(best);
                if (!scene.deskPattern.empty()) perPattern[scene.deskPattern].add(best);
                missed.add(best < 0.5 ? 1 : 0);
                if (bestIndex == found.size() || best < 0.5) continue;
                used[bestIndex] = true;
                // Deskew is judged on pages that were found (Jaccard 0.95 or more) and lie whole
                // in the picture, so that misses do not count twice.
                if (best < 0.95) continue;
                // Deskew only where the whole page is in the picture.
                const cv::Rect2f frame(0, 0, static_cast<float>(scene.image.cols),
                                       static_cast<float>(scene.image.rows));
                const bool whole =
                    std::all_of(truth.quad.corners.begin(), truth.quad.corners.end(),
                                [&](const cv::Point2f& c) { return frame.contains(c); });
                if (!whole) continue;
                Quad detected = found[bestIndex];
                alignTo(truth.quad, detected);
                const DeskewError e =
                    deskewError(truth.quad, truth.aspectRatio, detected, scene.image.size());
                angleError.add(e.angleDegrees);
                aspectError.add(e.aspect);
                angles.push_back(e.angleDegrees);
                aspects.push_back(e.aspect);
            }
            allRight.add(worst >= 0.95 && found.size() == scene.documents.size() ? 1 : 0);
            if (worst < 0.9 || found.size() != scene.documents.size()) {
                dumpFailure(static_cast<int>(index), scene, found, worst);
            }
        }
        state.counters["jaccard_mean"] = overall.value();
        for (const auto& [name, mean] : perCondition) {
            state.counters["jaccard_" + name] = mean.value();
        }
        state.counters["documents"] = overall.count;
        state.counters["missed_share"] = missed.value();
        state.counters["multi_counts_right"] = countsRight.value();
        state.counters["multi_scenes"] = countsRight.count;
        state.counters["empty_desks_clean"] = emptyClean.value();
        state.counters["scenes_with_extra_detections"] = extra.value();
        state.counters["scenes_all_right"] = allRight.value();
        state.counters["empty_desks"] = emptyClean.count;
        for (const auto& [name, mean] : perDesk)
            state.counters["jaccard_desk_" + name] = mean.value();
        for (const auto& [name, mean] : perPattern)
            state.counters["jaccard_desk_patterned_" + name] = mean.value();
        state.counters["deskew_documents"] = angleError.count;
        state.counters["deskew_angle_error_deg"] = angleError.value();
        state.counters["deskew_angle_error_deg_median"] = median(angles);
        state.counters["deskew_aspect_error"] = aspectError.value();
        state.counters["deskew_aspect_error_median"] = median(aspects);
    }
}
BENCHMARK(BM_DetectionQuality)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
