// libFuzzer target for the packed-picture entry points. A crash, an out-of-bounds read (under
// ASan) or a broken invariant (abort) is a finding.

#include "packed_picture_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>

#include "analysis/background_removal.h"
#include "analysis/document_detector.h"
#include "analysis/face_detector.h"
#include "analysis/frame_compare.h"
#include "analysis/packed_picture.h"

namespace kv::analysis::fuzz {
namespace {

// The slower calls only run on pictures up to this many pixels, so a run covers many blocks.
constexpr int kMaxHeavyPixels = 256 * 256;

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

std::string exercisePackedPicture(std::span<const std::uint8_t> block) {
    const auto picture = unpackPicture(block);
    if (picture) {
        if (picture->empty() || picture->type() != CV_8UC3) return "unpacked picture not BGR";
        // Even a 1-bit picture needs a bit per pixel in the block.
        if (static_cast<double>(picture->total()) > 8.0 * static_cast<double>(block.size())) {
            return "more pixels than the block can hold";
        }
        const std::vector<std::uint8_t> again = packPicture(*picture);
        const auto back = unpackPicture(again);
        if (!back || !samePixels(*back, *picture)) return "repacking changed the picture";
        if (compareFrames(*picture, *back) != 0) return "a picture differs from itself";
    }

    DocumentDetector detector;
    const int count = detector.detect(block, 128, Slot::Capture);
    if (!picture && count != 0) return "documents found in a malformed block";
    if (count < 0 || detector.itemCount(Slot::Capture) != static_cast<unsigned>(count)) {
        return "count and item count disagree";
    }
    if (!picture && !detector.cropImage(0, block).empty()) return "crop from a malformed block";

    if (picture && static_cast<int>(picture->total()) <= kMaxHeavyPixels) {
        detector.detect(block, 128, Slot::Preview);
        for (int i = 0; i < count; ++i) {
            const cv::Mat crop = detector.cropImage(i, block);
            if (!crop.empty() && crop.type() != CV_8UC3) return "crop not BGR";
        }
        const cv::Mat flat = removeBackground(*picture);
        if (flat.size() != picture->size()) return "background removal changed the size";
        const cv::Rect bounds(0, 0, picture->cols, picture->rows);
        for (const cv::Rect& face : detectFaces(*picture)) {
            if ((face & bounds) != face || face.empty()) return "face outside the picture";
        }
    }
    return {};
}

}  // namespace kv::analysis::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = kv::analysis::fuzz::exercisePackedPicture({data, size});
    if (!broken.empty()) {
        std::fprintf(stderr, "packed picture fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
