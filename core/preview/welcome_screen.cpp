#include "preview/welcome_screen.h"

#include "platform/text_cells.h"
#include "preview/overlay_painter.h"
#include "preview/text_painter.h"

namespace kv {

std::optional<WelcomeTextPlacement> placeWelcomeText(std::string_view utf8, ViewRect client) {
    const int length = displayCells(utf8);
    if (length <= 0) return std::nullopt;
    const int height = (2 * client.width() - 60) / length;
    if (height <= 0) return std::nullopt;
    return WelcomeTextPlacement{height, (client.right - height * length / 2 - client.left) / 2,
                                (client.height() - height) / 2};
}

void paintWelcome(cv::Mat& canvas, const ViewState& state) {
    // The welcome screen comes before any frame (the open sequence draws it on the host's
    // thread): the time to load the fonts for the zoom text that follows.
    prepareText();
    const Rgb brush = state.welcomeBrush;
    canvas.setTo(cv::Scalar(brush.blue, brush.green, brush.red));
    const auto place = placeWelcomeText(state.welcomeText, {0, 0, canvas.cols, canvas.rows});
    if (!place) return;
    OverlayCanvas overlay(canvas);
    if (cairo_t* cr = overlay.context()) {
        drawText(cr, state.welcomeText, FontSpec{"宋体", place->fontHeight, 0}, place->x, place->y,
                 state.welcomeTextColour);
    }
}

}  // namespace kv
