#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "analysis/document_outline.h"
#include "analysis/quad.h"

namespace kv::analysis {

struct RefinedDocument {
    Quad quad;
    // Share of the places looked at along the real sides (not the frame's edge) where a sharp
    // edge lies on the fitted side, in the first, wide search: low for blobs of desk texture and
    // the soft edges of shadows, high for paper.
    double edgeSupport = 0;
};

// Moves each side of an outline (in picture coordinates) onto the document's edge in the
// full-resolution picture: edge points found along the side's normals within searchRadius, a
// robust line fit through them (fingers over the side, text near it are outliers), twice. Sides
// on the frame's edge stay there. nullopt when the result is no longer a convex quadrilateral.
std::optional<RefinedDocument> refineOutline(const cv::Mat& picture, const Outline& outline,
                                             float searchRadius);

}  // namespace kv::analysis
