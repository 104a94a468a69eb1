#pragma once

// The page finder of one camera. Two slots keep the last results: the preview (frame thread)
// detects into slot 0 and reads the outlines back, captures (host thread) detect into slot 1 and
// cut the documents out. Each slot has its own lock so both run at once.

#include <cstdint>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <vector>

#include "analysis/document_deskew.h"
#include "analysis/document_finder.h"
#include "analysis/quad.h"

namespace kv::analysis {

enum class Slot { Preview = 0, Capture = 1 };

class DocumentDetector {
public:
    // Finds every document in a BGR (or grey) picture and keeps them in the slot; returns their
    // count (0 for an empty or unusable picture). thresholdHint is the caller's lightness
    // threshold (128 for the preview, Otsu of the picture for captures); see findDocuments.
    int detect(const cv::Mat& picture, int thresholdHint, Slot slot);
    // The same from a packed picture; a malformed block gives 0 and clears the slot.
    int detect(std::span<const std::uint8_t> packed, int thresholdHint, Slot slot);

    unsigned itemCount(Slot slot) const;

    // Corners of document i of the slot, in pixels of the detected picture; nullopt when out of
    // range. The one-argument form reads the preview slot.
    std::optional<Quad> documentArea(int i, Slot slot = Slot::Preview) const;

    // Document i of the capture slot cut out of `picture` and deskewed (BGR); empty when there is
    // no such document. A picture of another size than the detected one is cut at the corners
    // scaled to its size.
    cv::Mat cropImage(int i, const cv::Mat& picture) const;
    cv::Mat cropImage(int i, std::span<const std::uint8_t> packed) const;

private:
    struct SlotState {
        mutable std::mutex mutex;
        std::vector<Quad> quads;  // guarded by mutex
        cv::Size frame;           // guarded by mutex
    };
    SlotState& state(Slot slot) { return slots_[slot == Slot::Capture ? 1 : 0]; }
    const SlotState& state(Slot slot) const { return slots_[slot == Slot::Capture ? 1 : 0]; }

    SlotState slots_[2];
};

}  // namespace kv::analysis
