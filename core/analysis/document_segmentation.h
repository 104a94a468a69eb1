#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// Foreground (255) where the reduced picture differs from the desk. The desk is learnt from the
// picture's border: colour clusters found all around it (so a page cut by the frame does not
// count as desk), with the light's fall-off across the desk fitted and divided out. Darker than
// the desk counts for less than brighter, so shadows stay desk. Both masks empty when there is no
// border to learn from.
//
// The paper mask counts the desk's own paper-like colours (white or light-grey stripes and tiles
// of a busy desk) as foreground too; empty when the desk has no such colour besides others, so
// the desk mask already says all.
//
// The desk contrast picture says how far each pixel is from the desk's colours (0 = desk, 128
// near the desk mask's threshold, 255 far): it shows the edge of a pastel card on a grey desk
// that a grey copy of the picture hides.
//
// The skin mask marks colours of skin (warm, between the paper's faint tint and a printed orange
// or red): a hand holding a page joins it into one region of the other masks.
struct DocumentMasks {
    cv::Mat desk;
    cv::Mat paper;
    cv::Mat deskContrast;
    cv::Mat skin;
    // Hardly a pixel of paper's colour is desk: no document can pass for the desk here.
    bool unlikePaper = false;
};
DocumentMasks segmentDocuments(const cv::Mat& smallBgr);

// A colour far from grey, as the desk model tells them: a busy desk's, not paper's.
bool boldHue(const cv::Vec3b& bgr);

}  // namespace kv::analysis
