#include "preview/preview_renderer.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/window_surface.h"

namespace kv {
namespace {

// This thread's surfaces, most recently used first; a window whose put fails is dropped so a
// window id the server hands out again gets a fresh surface.
class SurfaceCache {
public:
    WindowSurface* find(KvWindow window) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->window != window) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().surface.get();
        }
        auto surface = openWindowSurface(window);
        if (!surface) return nullptr;
        entries_.push_front({window, std::move(surface)});
        if (entries_.size() > kCapacity) entries_.pop_back();
        return entries_.front().surface.get();
    }

    void drop(KvWindow window) {
        entries_.remove_if([&](const Entry& entry) { return entry.window == window; });
    }

private:
    static constexpr std::size_t kCapacity = 8;
    struct Entry {
        KvWindow window;
        std::unique_ptr<WindowSurface> surface;
    };
    std::list<Entry> entries_;
};

SurfaceCache& surfaces() {
    thread_local SurfaceCache cache;
    return cache;
}

// The frame's place in the client area: as large as fits with its aspect ratio, centred.
cv::Rect fitted(Size frame, Size client) {
    const double scale = std::min(static_cast<double>(client.width) / frame.width,
                                  static_cast<double>(client.height) / frame.height);
    const int width =
        std::clamp(static_cast<int>(std::lround(frame.width * scale)), 1, client.width);
    const int height =
        std::clamp(static_cast<int>(std::lround(frame.height * scale)), 1, client.height);
    return {(client.width - width) / 2, (client.height - height) / 2, width, height};
}

void fillOutside(cv::Mat& canvas, const cv::Rect& inside) {
    const cv::Scalar black(0, 0, 0);
    canvas(cv::Rect(0, 0, canvas.cols, inside.y)).setTo(black);
    canvas(cv::Rect(0, inside.br().y, canvas.cols, canvas.rows - inside.br().y)).setTo(black);
    canvas(cv::Rect(0, inside.y, inside.x, inside.height)).setTo(black);
    canvas(cv::Rect(inside.br().x, inside.y, canvas.cols - inside.br().x, inside.height))
        .setTo(black);
}

}  // namespace

void renderPreview(PreviewTarget& target) {
    const KvWindow window = target.window();
    if (window == 0) return;
    WindowSurface* surface = surfaces().find(window);
    if (!surface) return;
    const Size client = surface->clientSize();
    if (client.width <= 0 || client.height <= 0) return;

    thread_local cv::Mat canvas;
    canvas.create(client.height, client.width, CV_8UC3);
    const FrameSnapshot frame = target.frame();
    PreviewViewState& state = target.viewState();
    if (!frame) {
        canvas.setTo(cv::Scalar(kWelcomeBlue, kWelcomeGreen, kWelcomeRed));
        state.videoRect = {};
    } else {
        const cv::Rect place = fitted(frame->size, client);
        const cv::Mat picture(frame->size.height, frame->size.width, CV_8UC3,
                              const_cast<std::uint8_t*>(frame->data()), frame->stride());
        cv::Mat destination = canvas(place);
        if (place.size() == picture.size())
            picture.copyTo(destination);
        else
            cv::resize(picture, destination, place.size(), 0, 0, cv::INTER_LINEAR);
        fillOutside(canvas, place);
        state.videoRect = {place.x, place.y, place.br().x, place.br().y};
    }
    if (!surface->putImage(canvas.data, canvas.cols, canvas.rows, static_cast<int>(canvas.step), 0,
                           0))
        surfaces().drop(window);
}

}  // namespace kv
