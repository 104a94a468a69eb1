#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace kv::analysis {

// From a to b with the brighter side on the left (rows growing downwards).
struct EdgeSegment {
    cv::Point2f a, b;
};

struct EdgeSegmentOptions {
    double cannyLow = 12;
    double cannyHigh = 24;
    int minLength = 6;        // pixels along the edge
    float tolerance = 1.42f;  // largest distance of an edge pixel from its segment's line
};

// The straight stretches of a grey picture's edges: Canny edges followed pixel by pixel into
// chains that keep their heading, each chain cut into runs whose pixels stay near one fitted
// line, its ends placed on that line. Edges within a few pixels of the picture's border, and
// running along it, are left out.
std::vector<EdgeSegment> findEdgeSegments(const cv::Mat& grey, const EdgeSegmentOptions& options);

}  // namespace kv::analysis
