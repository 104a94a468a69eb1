/*
 * Divides the area below the button row into two columns, and for layout 4 into two rows as well,
 * in whole pixels.
 */
#include "panel_layout.h"

namespace sideview {

namespace {

constexpr int kMargin = 5;
constexpr int kButtonRow = 30;
constexpr int kGap = 5;

}  // namespace

std::array<PanelPlacement, 4> placePanels(QSize client, int layout) {
    const int left = kMargin;
    const int top = kMargin + kButtonRow;
    const int right = client.width() - kMargin;
    const int bottom = client.height() - kMargin;
    // An odd pixel is left over at the right: a client 800 wide gives (795 - 5 - 5) / 2 = 392.
    const int width = (right - left - kGap) / 2;
    std::array<PanelPlacement, 4> placements;
    // Any value but 4 means two panels; the last two placements stay not visible.
    if (layout != 4) {
        placements[0] = {true, QRect(left, top, width, bottom - top)};
        placements[1] = {true, QRect(left + width + kGap, top, width, bottom - top)};
        return placements;
    }
    const int height = (bottom - top - kGap) / 2;
    placements[0] = {true, QRect(left, top, width, height)};
    placements[1] = {true, QRect(left + width + kGap, top, width, height)};
    placements[2] = {true, QRect(left, top + height + kGap, width, height)};
    placements[3] = {true, QRect(left + width + kGap, top + height + kGap, width, height)};
    return placements;
}

}  // namespace sideview
