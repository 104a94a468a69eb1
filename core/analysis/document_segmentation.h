#pragma once

#include <opencv2/core.hpp>

namespace kv::analysis {

// Foreground (255) where the reduced picture differs from the desk. The desk is learnt from the
// picture's border: colour clusters found all around it (so a page cut by the frame does not
// count as desk), with the light's fall-off across the desk fitted and divided out. Darker than
// the desk counts for less than brighter, so shadows stay desk. Empty when there is no border
// to learn from.
cv::Mat segmentDocuments(const cv::Mat& smallBgr);

}  // namespace kv::analysis
