// Generated desk scenes with known answers: pages, forms, receipts, cards and book spreads lying
// under an overhead camera, with the ground truth of every document.
//
// Everything is drawn from the options alone: the same options give the same pixels, on any
// thread (scenes may be rendered on several threads at once).
//
// Truth corners are the corners of the flat document (for a card, where its edges would meet
// without the rounding) in picture coordinates with pixel centres at whole numbers, so the
// page's edge runs through the middle of the partly covered pixels. A page cut by the frame
// edge keeps its whole outline: corners may lie outside the picture, and
// kv::analysis::jaccard clips both outlines to the frame before comparing them.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "analysis/quad.h"

namespace kv::scenegen {

using Quad = kv::analysis::Quad;

enum class Desk { Wood, Cloth, Patterned, PlainLightGrey, Dark };
enum class DocumentKind { TextPage, Form, Receipt, IdCard, BookSpread };

struct SceneOptions {
    std::uint64_t seed = 1;
    cv::Size size{1920, 1080};
    Desk desk = Desk::Wood;
    int documentCount = 1;  // 0 = empty desk
    bool shadows = false, lightGradient = false, noise = false, blur = false, jpeg = false,
         occlusion = false /* fingers or an object over an edge */, cutByFrame = false;
    std::vector<DocumentKind> kinds;  // empty: chosen from the seed; shorter than the count: cycled

    // Optional separate seeds, so a sequence can keep the desk and its light while the pages
    // change, or keep the pages while they move. 0: derived from seed.
    std::uint64_t deskSeed = 0;    // desk texture, light and shadows
    std::uint64_t layoutSeed = 0;  // camera tilt, where the documents lie, occluders
};

struct TruthDocument {
    DocumentKind kind;
    Quad quad;  // clockwise from the corner nearest the picture's top-left
    double
        aspectRatio;  // true length of side corners[0]-corners[1] over side corners[1]-corners[2]
};

struct Scene {
    cv::Mat image;  // BGR CV_8UC3 of options.size
    std::vector<TruthDocument> documents;
    SceneOptions options;
    std::string deskPattern;  // of a patterned desk: "stripes", "gingham", "dots" or "mosaic"
};

Scene renderScene(const SceneOptions& options);

// A fixed, varied list of scene options (every desk and condition, 0..4 documents), seeded.
std::vector<SceneOptions> sceneSet(int count, std::uint64_t seed);

// The seed of the set the detection quality is measured on.
inline constexpr std::uint64_t kQualitySetSeed = 20240611;

// The scene's main condition, used to group figures: "empty", "multi", "cut-by-frame",
// "occlusion", "shadows", "light-gradient", "camera-noise", or for a clean single page its
// desk's name ("wood", "plain-light-grey", ...).
std::string conditionName(const SceneOptions& options);

std::string deskName(Desk desk);  // "wood", "cloth", "patterned", "plain-light-grey", "dark"
std::string kindName(
    DocumentKind kind);  // "text-page", "form", "receipt", "id-card", "book-spread"

// A demo camera's reel: a few desks, each seen for several pictures while its pages are moved,
// turned and joined by others, as someone working under the camera would do.
std::vector<SceneOptions> demoSequence(int count, std::uint64_t seed, cv::Size size);

}  // namespace kv::scenegen
