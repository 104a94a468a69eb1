// One Pango font map for the library, on its font configuration, used under one lock: Pango's
// objects are not thread-safe, text is drawn only now and then (the zoom rate, a label, the
// welcome screen), and a map per thread would load every face again on each new frame thread,
// stalling its first frame.
#include "preview/text_painter.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "preview/font_aliases.h"

namespace kv {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// How a face's em relates to the cell the caller asks for, measured once per family.
struct FaceMetrics {
    double cellPerEm = 1.0;   // (ascent + descent) / em
    double widthPerEm = 0.5;  // approximate character width / em
};

class TextContext {
public:
    TextContext() {
        PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (map == nullptr) return;
        fontMap_.reset(map);
        if (FcConfig* config = libraryFontConfig(); config != nullptr && PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context_.reset(pango_font_map_create_context(map));
    }

    PangoContext* context() const { return static_cast<PangoContext*>(context_.get()); }

    const FaceMetrics& metrics(const std::string& family) {
        auto it = metrics_.find(family);
        if (it != metrics_.end()) return it->second;
        constexpr int kProbeEm = 100;
        FontDescription probe = describe(family, kProbeEm);
        FaceMetrics m;
        if (PangoFontMetrics* fm = pango_context_get_metrics(context(), probe.get(), nullptr)) {
            const double em = kProbeEm * PANGO_SCALE;
            const int cell = pango_font_metrics_get_ascent(fm) + pango_font_metrics_get_descent(fm);
            if (cell > 0) m.cellPerEm = cell / em;
            const int width = pango_font_metrics_get_approximate_char_width(fm);
            if (width > 0) m.widthPerEm = width / em;
            pango_font_metrics_unref(fm);
        }
        return metrics_.emplace(family, m).first->second;
    }

    static FontDescription describe(const std::string& family, double emPixels) {
        FontDescription d(pango_font_description_new());
        pango_font_description_set_family(d.get(), family.c_str());
        pango_font_description_set_weight(d.get(), PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(d.get(), emPixels * PANGO_SCALE);
        return d;
    }

private:
    std::unique_ptr<void, GObjectUnref> fontMap_;
    std::unique_ptr<void, GObjectUnref> context_;
    std::map<std::string, FaceMetrics> metrics_;
};

std::mutex textMutex;

// textMutex held.
TextContext& textContext() {
    static TextContext* text = new TextContext;  // never destroyed: threads may draw during exit
    return *text;
}

// A laid-out line and the horizontal scale that gives the asked average width.
struct Line {
    std::unique_ptr<PangoLayout, GObjectUnref> layout;
    double scaleX = 1.0;
    TextBox box;
};

std::optional<Line> layOut(std::string_view utf8, const FontSpec& font) {
    TextContext& text = textContext();
    if (text.context() == nullptr || utf8.empty() || font.cellHeight <= 0) return std::nullopt;
    const FaceMetrics& m = text.metrics(font.family);
    const double em = font.cellHeight / m.cellPerEm;
    Line line;
    // Measured untransformed; drawText's Cairo transform is applied only when it draws.
    pango_context_set_matrix(text.context(), nullptr);
    line.layout.reset(pango_layout_new(text.context()));
    FontDescription description = TextContext::describe(font.family, em);
    pango_layout_set_font_description(line.layout.get(), description.get());
    pango_layout_set_single_paragraph_mode(line.layout.get(), TRUE);
    pango_layout_set_text(line.layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    if (font.averageWidth > 0) line.scaleX = font.averageWidth / (m.widthPerEm * em);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(line.layout.get(), nullptr, &logical);
    line.box = {static_cast<int>(std::lround(logical.width * line.scaleX)), font.cellHeight};
    return line;
}

}  // namespace

void prepareText() {
    static std::once_flag once;
    std::call_once(once, [] { measureText("0", FontSpec{"宋体", 16, 0}); });
}

TextBox measureText(std::string_view utf8, const FontSpec& font) {
    std::lock_guard lock(textMutex);
    const auto line = layOut(utf8, font);
    return line ? line->box : TextBox{};
}

void drawText(cairo_t* cr, std::string_view utf8, const FontSpec& font, int x, int y, Rgb colour,
              const std::optional<Rgb>& background) {
    std::lock_guard lock(textMutex);
    auto line = layOut(utf8, font);
    if (!line) return;
    cairo_save(cr);
    if (background) {
        cairo_set_source_rgb(cr, background->red / 255.0, background->green / 255.0,
                             background->blue / 255.0);
        cairo_rectangle(cr, x, y, line->box.width, line->box.height);
        cairo_fill(cr);
    }
    cairo_translate(cr, x, y);
    cairo_scale(cr, line->scaleX, 1.0);
    pango_cairo_update_layout(cr, line->layout.get());
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    pango_cairo_show_layout(cr, line->layout.get());
    cairo_restore(cr);
}

}  // namespace kv
