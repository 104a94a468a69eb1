// A scene, back to front: the desk, the documents warped onto it through the camera, the light
// and shadows, the hands and pens over it, then what the camera itself adds.
#include "scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "camera_effects.h"
#include "desk_texture.h"
#include "documents.h"
#include "layout.h"
#include "lighting.h"
#include "occluders.h"
#include "random.h"
#include "workspace.h"

namespace kv::scenegen {
namespace {

// Parts of a scene with streams of their own.
enum Part : std::uint64_t {
    kDeskPart = 1,
    kLayoutPart = 2,
    kCameraPart = 3,
    kTexturePart = 4,
    kLightPart = 5,
    kShadowPart = 6,
    kDocumentPart = 100,  // + the document's index
};

DocumentKind chooseKind(int count, Random& random) {
    // Several documents at once are mostly small ones: a spread leaves little room.
    const std::array<double, 5> single{0.35, 0.2, 0.15, 0.15, 0.15};
    const std::array<double, 5> several{0.3, 0.15, 0.25, 0.25, 0.05};
    return static_cast<DocumentKind>(random.weighted(count > 1 ? several : single));
}

// Draws the flat document into its outline. The page's pixel edges (-0.5 and size - 0.5) go
// to the outline's corners, so with bilinear sampling and premultiplied alpha the edge pixels
// are covered in proportion and the outline runs through half coverage.
void composite(cv::Mat& image, const cv::Mat& flat, const std::array<cv::Point2d, 4>& corners) {
    std::vector<cv::Point2f> outline;
    for (const auto& c : corners) outline.emplace_back(c);
    const cv::Rect roi = (cv::boundingRect(outline) + cv::Size(2, 2) - cv::Point(1, 1)) &
                         cv::Rect(0, 0, image.cols, image.rows);
    if (roi.empty()) return;
    const float w = static_cast<float>(flat.cols) - 0.5f, h = static_cast<float>(flat.rows) - 0.5f;
    const std::array<cv::Point2f, 4> source{{{-0.5f, -0.5f}, {w, -0.5f}, {w, h}, {-0.5f, h}}};
    std::array<cv::Point2f, 4> target;
    for (std::size_t i = 0; i < 4; ++i)
        target[i] = outline[i] - cv::Point2f(static_cast<float>(roi.x), static_cast<float>(roi.y));
    const cv::Mat warp = cv::getPerspectiveTransform(source.data(), target.data());
    cv::Mat& warped = workspace().warped;
    cv::warpPerspective(flat, warped, warp, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar::all(0));

    // Premultiplied "over". Nearly every pixel is fully in or out, so a plain loop that only
    // blends the edge beats whole-image arithmetic.
    cv::Mat desk = image(roi);
    for (int y = 0; y < warped.rows; ++y) {
        const auto* page = warped.ptr<cv::Vec4b>(y);
        auto* out = desk.ptr<cv::Vec3b>(y);
        for (int x = 0; x < warped.cols; ++x) {
            const int alpha = page[x][3];
            if (alpha == 0) continue;
            if (alpha == 255) {
                out[x] = {page[x][0], page[x][1], page[x][2]};
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                out[x][c] = cv::saturate_cast<std::uint8_t>(
                    (out[x][c] * (255 - alpha) + 127) / 255 + page[x][c]);
            }
        }
    }
}

// Pixels per millimetre the flat document needs so that warping it never enlarges by more
// than a little: the largest scale along any of its sides.
double renderScale(const std::array<cv::Point2d, 4>& corners, cv::Size2d sizeMm) {
    double scale = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double mm = (i % 2 == 0) ? sizeMm.width : sizeMm.height;
        scale = std::max(scale, cv::norm(corners[(i + 1) % 4] - corners[i]) / mm);
    }
    return scale * 1.05;
}

TruthDocument truthOf(DocumentKind kind, const std::array<cv::Point2d, 4>& corners,
                      cv::Size2d sizeMm) {
    // Start at the corner nearest the top-left, keeping the clockwise order.
    std::size_t first = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        if (corners[i].x + corners[i].y < corners[first].x + corners[first].y) first = i;
    }
    TruthDocument truth{kind, {}, 0};
    for (std::size_t i = 0; i < 4; ++i) truth.quad.corners[i] = corners[(first + i) % 4];
    // Side 0-1 is the printed width when starting at an even corner, the height otherwise.
    truth.aspectRatio =
        first % 2 == 0 ? sizeMm.width / sizeMm.height : sizeMm.height / sizeMm.width;
    return truth;
}

}  // namespace

Scene renderScene(const SceneOptions& options) {
    Scene scene;
    scene.options = options;
    const cv::Size frame = options.size;
    if (frame.width <= 0 || frame.height <= 0) return scene;

    const std::uint64_t seed = options.seed;
    const std::uint64_t deskSeed =
        options.deskSeed ? options.deskSeed : Random::split(seed, kDeskPart);
    Random main(seed);
    Random layoutRandom(options.layoutSeed ? options.layoutSeed : Random::split(seed, kLayoutPart));

    const int count = std::max(0, options.documentCount);
    std::vector<DocumentKind> kinds;
    std::vector<cv::Size2d> sizes;
    std::vector<Random> contents;
    for (int i = 0; i < count; ++i) {
        kinds.push_back(options.kinds.empty()
                            ? chooseKind(count, main)
                            : options.kinds[static_cast<std::size_t>(i) % options.kinds.size()]);
        contents.emplace_back(Random::split(seed, kDocumentPart + static_cast<std::uint64_t>(i)));
        sizes.push_back(documentSizeMm(kinds.back(), contents.back()));
    }

    const Camera camera = makeCamera(frame, layoutRandom);
    const Layout layout =
        placeDocuments(sizes, options.cutByFrame && count > 0, camera, frame, layoutRandom);
    const Occluders occluders =
        options.occlusion ? planOccluders(layout.placements, frame, layout.pxPerMm, layoutRandom)
                          : Occluders{};

    Random texture(Random::split(deskSeed, kTexturePart));
    DeskPicture desk = renderDesk(options.desk, frame, texture);
    cv::Mat image = desk.image;
    scene.deskPattern = std::move(desk.pattern);
    for (std::size_t i = 0; i < layout.placements.size(); ++i) {
        const auto& corners = layout.placements[i].corners;
        cv::Mat& flat = workspace().flat;
        renderDocument(kinds[i], sizes[i], renderScale(corners, sizes[i]), contents[i], flat);
        composite(image, flat, corners);
        scene.documents.push_back(truthOf(kinds[i], corners, sizes[i]));
    }

    Lighting lighting(frame);
    if (options.lightGradient) {
        Random light(Random::split(deskSeed, kLightPart));
        lighting.addGradient(light);
    }
    if (options.shadows) {
        Random shadow(Random::split(deskSeed, kShadowPart));
        lighting.addCastShadows(shadow);
    }
    castShadows(occluders, layout.pxPerMm, lighting, layoutRandom);
    lighting.apply(image);
    drawOccluders(occluders, image);

    Random effects(Random::split(seed, kCameraPart));
    if (options.blur) applyBlur(image, effects);
    if (options.noise) applyNoise(image, effects);
    if (options.jpeg) applyJpeg(image, effects);
    scene.image = image;
    return scene;
}

}  // namespace kv::scenegen
