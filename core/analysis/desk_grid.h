#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <vector>

#include "analysis/document_lines.h"
#include "analysis/document_outline.h"
#include "analysis/quad.h"

namespace kv::analysis {

// The grout lines of a tiled desk: families of parallel edge lines at an even spacing. A tile, or
// a block of them, is as plain and as sharply outlined as a card, but its sides lie on the grid
// and the grout runs on through it; a card lying square on the grid hides the grout under it.
class DeskGrid {
public:
    // From the reduced picture's edge lines; the frame's own edges are left out. The picture shows
    // the grout too faint for an edge line.
    DeskGrid(std::span<const EdgeLine> lines, std::span<const EdgeLine> deskLines,
             const cv::Mat& smallBgr);

    // Every side off the frame, two at least, on a line of the grid, more of the grid beyond the
    // outline, and the outline one tile or crossed by grout lines; or all sides but one on the
    // grid (the frame's edge, or the side `closedOnDocument` where it lies along another
    // document's, standing in for one), and the outline one tile or crossed by grout both ways:
    // a tile or a block of tiles. The edge lines must outlive the grid.
    bool holdsTiles(const Outline& outline, const Quad& quad,
                    std::optional<std::size_t> closedOnDocument = std::nullopt) const;

private:
    struct Family {
        cv::Point2f normal;                    // unit; a line's offset is normal · a point on it
        float period = 0;                      // the spacing, over the whole grid
        std::vector<float> lines;              // offsets of the grid lines shown, in order
        std::vector<cv::Vec2f> spans;          // of each, the offsets of the lines found on it
        std::vector<const EdgeLine*> members;  // every edge line along it, on the grid or not
    };
    std::vector<Family> families_;
    cv::Mat bgr_;

    // The area of the grid's largest tile, from its widest spacing.
    float widestTile() const;
    // The offset of the grid line, shown or not, near an offset.
    static std::optional<float> gridLineNear(const Family& family, float offset);
    // The places of the family's grid lines, shown or not, between two offsets.
    static std::vector<float> placesBetween(const Family& family, float low, float high);
    // Lines shown of the family past the offsets from low to high, on either side.
    static int linesBeyond(const Family& family, float low, float high);
    // How a line of the family crosses the quadrilateral's inside: running on past it at one
    // end, or at both.
    enum class Run { No, Through, Across };
    static Run runThrough(const EdgeLine& line, const Family& family, const Quad& quad);
    // Whether a thin line of another shade runs along the places of the family's grid lines
    // inside the quadrilateral, between two tiles of one colour, or tiles of two shades meet
    // there: grout between two white tiles, or a white and a cream one, steps too little for an
    // edge.
    bool faintGroutInside(const Family& family, const Quad& quad) const;
};

}  // namespace kv::analysis
