/*
 * Renders a view by composing its picture in memory and putting the result into the window through
 * the calling thread's cached surface. Without a window, a surface or a client area it returns an
 * empty result before it touches the view's state.
 */
#include "preview/preview_renderer.h"

#include <opencv2/core.hpp>

#include "preview/surface_cache.h"

namespace kv {

RenderResult renderPreview(PreviewTarget& target) {
    const KvWindow window = target.window();
    if (window == 0) return {};
    WindowSurface* surface = threadSurface(window);
    if (!surface) return {};
    const Size client = surface->clientSize();
    if (client.width <= 0 || client.height <= 0) return {};

    // One canvas per drawing thread, reused while the window keeps its size.
    thread_local cv::Mat canvas;
    canvas.create(client.height, client.width, CV_8UC3);
    const FrameSnapshot frame = target.frame();
    cv::Mat picture;
    if (frame && frame->size.width > 0 && frame->size.height > 0) {
        // Wraps the snapshot's pixels without copying, so frame has to outlive picture. The cast
        // only satisfies cv::Mat's constructor; composePreview takes the picture as const.
        picture = cv::Mat(frame->size.height, frame->size.width, CV_8UC3,
                          const_cast<std::uint8_t*>(frame->data()), frame->stride());
    }
    const CompositionResult composed =
        composePreview(canvas, target.viewState(), picture, target.sources());
    // After a failed put the next render opens a new surface.
    if (!surface->putImage(canvas.data, canvas.cols, canvas.rows, static_cast<int>(canvas.step), 0,
                           0))
        dropThreadSurface(window);
    return {composed.establishedRate};
}

}  // namespace kv
