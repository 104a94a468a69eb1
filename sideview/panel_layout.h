#pragma once

#include <QRect>
#include <QSize>
#include <array>

namespace sideview {

struct PanelPlacement {
    bool visible = false;
    QRect geometry;  // only meaningful when visible; hidden panels keep their old place
};

// Places the four panels in the dialog's client area: a 5-pixel margin, a 30-pixel button row,
// 5 pixels between panels; two side by side (layout 2) or a 2 x 2 grid (layout 4).
std::array<PanelPlacement, 4> placePanels(QSize client, int layout);

}  // namespace sideview
