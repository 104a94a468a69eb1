/*
 * Searches a picture for documents and keeps the resulting quads, with the size of that picture,
 * in the chosen slot for later calls to read. Cropping reads the capture slot only, so a detection
 * into that slot has to come first. The packed overloads unpack and hand over to the cv::Mat ones.
 */
#include "analysis/document_detector.h"

#include "analysis/packed_picture.h"

namespace kv::analysis {

int DocumentDetector::detect(const cv::Mat& picture, int thresholdHint, Slot slot) {
    // Detect outside the lock: the preview must not wait for a capture's detection.
    std::vector<Quad> quads;
    // An unusable picture skips the search but not the store below, so it replaces the slot's
    // earlier quads with none.
    if (!picture.empty() && picture.depth() == CV_8U) quads = findDocuments(picture, thresholdHint);
    SlotState& s = state(slot);
    const std::lock_guard lock(s.mutex);
    s.quads = std::move(quads);
    s.frame = picture.size();
    return static_cast<int>(s.quads.size());
}

int DocumentDetector::detect(std::span<const std::uint8_t> packed, int thresholdHint, Slot slot) {
    const auto picture = unpackPicture(packed);
    return detect(picture ? *picture : cv::Mat(), thresholdHint, slot);
}

unsigned DocumentDetector::itemCount(Slot slot) const {
    const SlotState& s = state(slot);
    const std::lock_guard lock(s.mutex);
    return static_cast<unsigned>(s.quads.size());
}

std::optional<Quad> DocumentDetector::documentArea(int i, Slot slot) const {
    const SlotState& s = state(slot);
    const std::lock_guard lock(s.mutex);
    if (i < 0 || static_cast<std::size_t>(i) >= s.quads.size()) return std::nullopt;
    return s.quads[static_cast<std::size_t>(i)];
}

cv::Mat DocumentDetector::cropImage(int i, const cv::Mat& picture) const {
    if (picture.empty()) return {};
    Quad quad;
    cv::Size frame;
    {
        const SlotState& s = state(Slot::Capture);
        const std::lock_guard lock(s.mutex);
        // Checked under the same lock as the copy, since a detection in between could shorten the
        // list; the warp then runs unlocked.
        if (i < 0 || static_cast<std::size_t>(i) >= s.quads.size()) return {};
        quad = s.quads[static_cast<std::size_t>(i)];
        frame = s.frame;
    }
    if (frame != picture.size() && frame.width > 0 && frame.height > 0) {
        // Each axis has its own factor: corner (100, 50) from a 1000x500 frame becomes (200, 100)
        // in a 2000x1000 picture.
        const float sx = static_cast<float>(picture.cols) / static_cast<float>(frame.width);
        const float sy = static_cast<float>(picture.rows) / static_cast<float>(frame.height);
        for (auto& c : quad.corners) c = cv::Point2f(c.x * sx, c.y * sy);
    }
    return cropDocument(picture, quad);
}

cv::Mat DocumentDetector::cropImage(int i, std::span<const std::uint8_t> packed) const {
    const auto picture = unpackPicture(packed);
    return picture ? cropImage(i, *picture) : cv::Mat();
}

}  // namespace kv::analysis
