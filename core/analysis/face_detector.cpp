// Faces with OpenCV's cascades from the opencv-data package, in two stages: the LBP cascade scans
// the whole picture quickly, then the more precise Haar cascade has to find the same face in a
// small window around each candidate, which removes most of LBP's false hits (hair, folds of
// cloth, print) at little cost.
//
// CascadeClassifier keeps scratch state while detecting, so every thread loads its own pair once.

#include "analysis/face_detector.h"

#include "analysis/cell_grid.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace kv::analysis {
namespace {

// Where Debian and a local OpenCV build install opencv-data's models.
constexpr std::array kModelFolders = {"/usr/share/opencv4", "/usr/share/opencv",
                                      "/usr/local/share/opencv4"};
constexpr const char* kScanModel = "lbpcascades/lbpcascade_frontalface.xml";
constexpr const char* kVerifyModel = "haarcascades/haarcascade_frontalface_alt.xml";

// The scan runs on a copy whose longer side is at most this: the cascades' cost grows with the
// area, and a face under the camera is rarely smaller than 1/30 of the frame.
constexpr int kWorkingSide = 800;
constexpr int kMinFace = 24;  // the cascades' window

struct Cascades {
    cv::CascadeClassifier scan;
    cv::CascadeClassifier verify;
    bool ready = false;
};

Cascades& threadCascades() {
    thread_local Cascades cascades = [] {
        Cascades loaded;
        const std::string folder = faceModelFolder();
        if (!folder.empty()) {
            loaded.ready = loaded.scan.load(folder + "/" + kScanModel) &&
                           loaded.verify.load(folder + "/" + kVerifyModel);
        }
        return loaded;
    }();
    return cascades;
}

double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

// The Haar cascade's own box for a candidate, or an empty rectangle when it finds no face there.
cv::Rect verified(Cascades& cascades, const cv::Mat& grey, const cv::Rect& candidate) {
    const int margin = candidate.width / 4;
    const cv::Rect window = cv::Rect(candidate.x - margin, candidate.y - margin,
                                     candidate.width + 2 * margin, candidate.height + 2 * margin) &
                            cv::Rect(0, 0, grey.cols, grey.rows);
    std::vector<cv::Rect> found;
    cascades.verify.detectMultiScale(grey(window), found, 1.05, 4, 0,
                                     cv::Size(candidate.width * 2 / 3, candidate.height * 2 / 3),
                                     cv::Size(candidate.width * 3 / 2, candidate.height * 3 / 2));
    cv::Rect best;
    double bestOverlap = 0.4;  // the same face, not a neighbour that the window happens to hold
    for (const cv::Rect& r : found) {
        const cv::Rect placed = r + window.tl();
        const double o = overlap(placed, candidate);
        if (o > bestOverlap) {
            bestOverlap = o;
            best = placed;
        }
    }
    return best;
}

}  // namespace

std::string faceModelFolder() {
    for (const char* folder : kModelFolders) {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::string(folder) + "/" + kScanModel, error) &&
            std::filesystem::is_regular_file(std::string(folder) + "/" + kVerifyModel, error)) {
            return folder;
        }
    }
    return {};
}

std::vector<cv::Rect> detectFaces(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.depth() != CV_8U || bgr.dims != 2) return {};
    if (bgr.rows < kMinFace || bgr.cols < kMinFace) return {};
    Cascades& cascades = threadCascades();
    if (!cascades.ready) return {};

    // Reduce by a whole factor first (OpenCV's fast area path) while the picture stays larger
    // than the working size, convert to grey, then scale the small copy to the working size.
    int factor = std::max(1, std::max(bgr.cols, bgr.rows) / kWorkingSide);
    if (factor >= 4) factor &= ~1;
    const cv::Mat reduced = factor > 1 ? cells::reduce(bgr, factor) : bgr;
    cv::Mat grey;
    switch (reduced.channels()) {
        case 1:
            grey = reduced;
            break;
        case 3:
            cv::cvtColor(reduced, grey, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(reduced, grey, cv::COLOR_BGRA2GRAY);
            break;
        default:
            return {};
    }
    const double fit =
        std::min(1.0, static_cast<double>(kWorkingSide) / std::max(grey.cols, grey.rows));
    if (fit < 1.0) cv::resize(grey, grey, cv::Size(), fit, fit, cv::INTER_AREA);
    if (grey.cols < kMinFace || grey.rows < kMinFace) return {};
    const double scale = factor / fit;  // working pixels to picture pixels
    // Under an overhead lamp faces are often flat or washed out; equalising restores the
    // contrast both cascades were trained on.
    cv::Mat small;
    cv::equalizeHist(grey, small);

    std::vector<cv::Rect> candidates;
    cascades.scan.detectMultiScale(small, candidates, 1.1, 3, 0, cv::Size(kMinFace, kMinFace));

    std::vector<cv::Rect> faces;
    const cv::Rect bounds(0, 0, bgr.cols, bgr.rows);
    for (const cv::Rect& candidate : candidates) {
        const cv::Rect face = verified(cascades, small, candidate);
        if (face.empty()) continue;
        faces.push_back(cv::Rect(cvRound(face.x * scale), cvRound(face.y * scale),
                                 cvRound(face.width * scale), cvRound(face.height * scale)) &
                        bounds);
    }
    std::sort(faces.begin(), faces.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    return faces;
}

}  // namespace kv::analysis
