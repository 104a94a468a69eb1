/*
 * Turns button, pointer and wheel events into changes of the view state. A press notes the pointer
 * position and, on an existing rectangle, a hit code for the part grabbed; moves with the button
 * down then apply the distance since the last position to the edges that code names, until the
 * release. Drawing a new rectangle differs: the noted position stays put as its fixed corner.
 * After a scan frame has been dragged, draggedScanArea turns its window rectangle back into
 * fractions of the frame.
 */
#include "preview/mouse_interaction.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "preview/frame_processing.h"
#include "preview/view_geometry.h"

namespace kv {
namespace {

constexpr int kTol = kHitTolerance;

// In these four tests a corner code moves two edges, an edge code one, and 9 all four, which
// shifts the rectangle without resizing it.
bool movesLeft(int code) {
    return code == 1 || code == 4 || code == 5 || code == 9;
}
bool movesRight(int code) {
    return code == 2 || code == 3 || code == 7 || code == 9;
}
bool movesTop(int code) {
    return code == 1 || code == 2 || code == 6 || code == 9;
}
bool movesBottom(int code) {
    return code == 3 || code == 4 || code == 8 || code == 9;
}

// dx and dy cut so that the edges the code moves stop at the video's edges.
std::pair<int, int> limitedMove(const ViewRect& r, const ViewRect& video, int code, int dx,
                                int dy) {
    // Example: with the right edge at 630, the video ending at 640 and dx = 25, dx becomes 10. For
    // code 9 both sides share the cut value, so the rectangle stops whole instead of being
    // squeezed.
    if (dx < 0 && movesLeft(code) && r.left + dx < video.left) dx = video.left - r.left;
    if (dx > 0 && movesRight(code) && r.right + dx > video.right) dx = video.right - r.right;
    if (dy < 0 && movesTop(code) && r.top + dy < video.top) dy = video.top - r.top;
    if (dy > 0 && movesBottom(code) && r.bottom + dy > video.bottom) dy = video.bottom - r.bottom;
    return {dx, dy};
}

void moveEdges(ViewRect& r, int code, int dx, int dy) {
    if (movesLeft(code)) r.left += dx;
    if (movesRight(code)) r.right += dx;
    if (movesTop(code)) r.top += dy;
    if (movesBottom(code)) r.bottom += dy;
}

// An edge dragged across its opposite leaves the rectangle inside out; swapping restores left <=
// right and top <= bottom, which hitTest and the width tests in pressLeft count on.
void normalise(ViewRect& r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

int scaled(int value, int numerator, int denominator) {
    return static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

}  // namespace

// Tests a band of kHitTolerance pixels on both sides of each edge, and corners where bands meet.
// For {100, 100, 200, 200}, (102, 150) is 5, (102, 97) is 1 and (150, 150) is 9. The left band is
// tried before the right one, so it wins where a narrow rectangle makes them overlap.
int hitTest(ViewRect r, int x, int y) {
    int code = 0;
    if (r.left + kTol <= x && x < r.right - kTol && r.top + kTol <= y && y < r.bottom - kTol)
        code = 9;
    const bool innerRows = r.top + kTol < y && y < r.bottom - kTol;
    const bool innerColumns = r.left + kTol < x && x < r.right - kTol;
    const bool allRows = r.top - kTol < y && y < r.bottom + kTol;
    if (r.left - kTol < x && x < r.left + kTol && allRows) {
        if (innerRows) return 5;
        if (y < r.top + kTol) return 1;
        if (y > r.bottom - kTol) return 4;
    } else if (innerColumns && r.top - kTol < y && y < r.top + kTol) {
        return 6;
    } else if (r.right - kTol < x && x < r.right + kTol && allRows) {
        if (innerRows) return 7;
        if (y < r.top + kTol) return 2;
        if (y > r.bottom - kTol) return 3;
    } else if (innerColumns && r.bottom - kTol < y && y < r.bottom + kTol) {
        return 8;
    }
    return code;
}

std::optional<CursorShape> cursorForHit(int hitCode) {
    switch (hitCode) {
        case 1:
        case 3:
            return CursorShape::SizeNWSE;
        case 2:
        case 4:
            return CursorShape::SizeNESW;
        case 5:
        case 7:
            return CursorShape::SizeWE;
        case 6:
        case 8:
            return CursorShape::SizeNS;
        case 9:
            return CursorShape::SizeAll;
        default:
            return std::nullopt;
    }
}

MouseOutcome pressLeft(ViewState& state, int x, int y) {
    MouseState& m = state.mouse;
    MouseOutcome out;
    m.lastX = x;
    m.lastY = y;
    // Zero width stands for no rectangle. The press point becomes both corners, and lastX and
    // lastY hold it as the anchor for the drag.
    if (m.selRect.width() == 0) {
        m.selRect = {x, y, x, y};
        m.creatingRect = true;
        m.buttonDown = true;
        return out;
    }
    if (m.selRect.width() > 0) {
        m.creatingRect = false;
        m.hitCode = hitTest(m.selRect, x, y);
        if (m.mouseMode == static_cast<int>(MouseMode::Selection)) {
            // A press outside drops the selection. Hit code 0 moves no edge, so the rest of this
            // drag does nothing and the next press starts a new rectangle.
            if (m.hitCode == 0)
                m.selRect = {};
            else
                out.cursor = cursorForHit(m.hitCode);
        } else if (m.mouseMode == static_cast<int>(MouseMode::ScanFrame) && m.hitCode == 9) {
            out.cursor = CursorShape::SizeAll;
        }
    }
    m.buttonDown = true;
    return out;
}

// The rectangle itself is kept, so a later press can grab and adjust it.
MouseOutcome releaseLeft(ViewState& state) {
    state.mouse.buttonDown = false;
    state.mouse.creatingRect = false;
    return {};
}

MouseOutcome pressRight(ViewState& state) {
    state.mouse.selRect = {};
    return {};
}

// Without the button only the hit code and cursor are updated and no render is asked for. During a
// drag the hit code is not tested again, so the grabbed edge stays grabbed even when the pointer
// outruns it.
MouseOutcome moveMouse(ViewState& state, int x, int y) {
    MouseState& m = state.mouse;
    MouseOutcome out;
    const bool selection = m.mouseMode == static_cast<int>(MouseMode::Selection);
    const bool scanFrame = m.mouseMode == static_cast<int>(MouseMode::ScanFrame);
    if (!m.buttonDown) {
        if (selection) {
            m.hitCode = hitTest(m.selRect, x, y);
            out.cursor = cursorForHit(m.hitCode);
        } else if (scanFrame) {
            m.hitCode = hitTest(m.selRect, x, y);
            if (m.hitCode == 9) out.cursor = CursorShape::SizeAll;
        }
        return out;
    }

    const ViewRect before = m.selRect;
    const ViewRect& video = state.videoRect;
    if (m.mouseMode == static_cast<int>(MouseMode::Pan)) {
        const int dx = x - m.lastX;
        const int dy = y - m.lastY;
        state.zoom.panX += dx;
        state.zoom.panY += dy;
        // The selection travels with the picture, so it stays over the same content while panning.
        m.selRect = {m.selRect.left + dx, m.selRect.top + dy, m.selRect.right + dx,
                     m.selRect.bottom + dy};
        m.lastX = x;
        m.lastY = y;
    } else if (selection && m.creatingRect) {
        // Both corners kept on the video, whichever way the drag goes.
        const auto clampX = [&](int v) {
            // std::clamp requires its upper bound not to be below the lower one; the max keeps
            // that true for an inverted video rectangle.
            return std::clamp(v, video.left, std::max(video.left, video.right));
        };
        const auto clampY = [&](int v) {
            return std::clamp(v, video.top, std::max(video.top, video.bottom));
        };
        // Rebuilt from the anchor on each move, so lastX and lastY must not advance here. Dragging
        // left from 300 to 200 gives left 300 and right 200, which normalise swaps below.
        m.selRect = {clampX(m.lastX), clampY(m.lastY), clampX(x), clampY(y)};
    } else if (selection) {
        out.cursor = cursorForHit(m.hitCode);
        const auto [dx, dy] = limitedMove(m.selRect, video, m.hitCode, x - m.lastX, y - m.lastY);
        moveEdges(m.selRect, m.hitCode, dx, dy);
        // The position follows the pointer even when the step was cut at the video's edge, so the
        // rectangle moves away again as soon as the pointer turns back.
        m.lastX = x;
        m.lastY = y;
    } else if (scanFrame && !m.creatingRect) {
        if (m.hitCode == 9) {
            out.cursor = CursorShape::SizeAll;
            const auto [dx, dy] = limitedMove(m.selRect, video, 9, x - m.lastX, y - m.lastY);
            moveEdges(m.selRect, 9, dx, dy);
        }
        m.lastX = x;
        m.lastY = y;
    }
    if (selection || scanFrame) normalise(m.selRect);
    // Compared with the copy taken before the move, so a frame held against the edge causes no
    // write-back.
    out.scanFrameMoved = scanFrame && !m.creatingRect && m.selRect != before;
    out.render = true;
    return out;
}

// A delta of 0 counts as zooming out. At the zoom limit the outcome is empty: no render and no
// rate to report.
MouseOutcome turnWheel(ViewState& state, int delta) {
    float factor = 0.0f;
    if (delta <= 0 && state.zoom.zoomRate > kZoomMin)
        factor = 1.0f / kZoomStep;
    else if (delta > 0 && state.zoom.zoomRate < kZoomMax)
        factor = kZoomStep;
    else
        return {};
    ViewRect& r = state.mouse.selRect;
    // Half the growth goes to each side, keeping the rectangle's centre in place: a factor of 1.5
    // on a width of 100 adds 25 left and right, making 150.
    const int growX = static_cast<int>((factor - 1.0f) * static_cast<float>(r.width()) / 2.0f);
    const int growY = static_cast<int>((factor - 1.0f) * static_cast<float>(r.height()) / 2.0f);
    r = {r.left - growX, r.top - growY, r.right + growX, r.bottom + growY};
    MouseOutcome out;
    out.zoomRate = zoomBy(state, factor);
    out.render = true;
    return out;
}

std::optional<ScanArea> draggedScanArea(const ScanArea& area, ViewRect moved, ViewRect display,
                                        int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || isEmpty(display) || !contains(display, moved))
        return std::nullopt;
    const auto toFrameX = [&](int x) {
        return scaled(x - display.left, frameWidth, display.width());
    };
    const auto toFrameY = [&](int y) {
        return scaled(y - display.top, frameHeight, display.height());
    };
    // Works out where the unmoved area would be shown, so that only sides that differ are
    // rewritten. With 1920 frame columns shown over 640, toFrameX yields only multiples of 3, and
    // converting an untouched side there and back could shift it.
    const cv::Rect scan = scanRectangle(area, {frameWidth, frameHeight});
    const ViewRect shown = pictureToWindow({scan.x, scan.y, scan.br().x, scan.br().y}, frameWidth,
                                           frameHeight, display);
    const float w = static_cast<float>(frameWidth);
    const float h = static_cast<float>(frameHeight);
    ScanArea result = area;
    if (shown.left != moved.left)
        result.fractionLeft = static_cast<float>(toFrameX(moved.left)) / w;
    if (shown.top != moved.top) result.fractionTop = static_cast<float>(toFrameY(moved.top)) / h;
    if (shown.right != moved.right)
        result.fractionRight = static_cast<float>(toFrameX(moved.right)) / w;
    if (shown.bottom != moved.bottom)
        result.fractionBottom = static_cast<float>(toFrameY(moved.bottom)) / h;
    return result;
}

}  // namespace kv
