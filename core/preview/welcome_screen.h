// What a view shows without a frame: its welcome brush, and its welcome text in 宋体 sized to
// the window.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string_view>

#include "preview/view_state.h"

namespace kv {

struct WelcomeTextPlacement {
    int fontHeight = 0;  // cell height in pixels
    int x = 0;
    int y = 0;
};

// Font height (2 x client width - 60) / length, at x = (right - height x length / 2 - left) / 2,
// y = (client height - height) / 2, where length counts display cells (as GBK bytes once did).
// nullopt for text without cells, or a window too narrow for any font.
std::optional<WelcomeTextPlacement> placeWelcomeText(std::string_view utf8, ViewRect client);

// Fills the canvas (the client area) and draws the text.
void paintWelcome(cv::Mat& canvas, const ViewState& state);

}  // namespace kv
