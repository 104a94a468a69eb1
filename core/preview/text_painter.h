// Text as the described drawing places it: a font named by family with a cell height (ascent
// plus descent, in pixels) and optionally an average character width, drawn with its cell's
// top-left corner at a point. Pango lays the text out, Cairo draws it.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>

#include "preview/view_state.h"

namespace kv {

struct FontSpec {
    std::string family;
    int cellHeight = 16;
    int averageWidth = 0;  // 0: the face's natural width
};

struct TextBox {
    int width = 0;
    int height = 0;
};

// Loads the fonts now (the first call only), so that the first text a frame thread draws does
// not wait for them.
void prepareText();

// The cell box of one line of text.
TextBox measureText(std::string_view utf8, const FontSpec& font);

// Draws one line with its cell's top-left at (x, y); an opaque background fills the cell box
// first. Nothing for empty text or a font without height.
void drawText(cairo_t* cr, std::string_view utf8, const FontSpec& font, int x, int y, Rgb colour,
              const std::optional<Rgb>& background = std::nullopt);

}  // namespace kv
