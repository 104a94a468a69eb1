/*
 * Keeps a small list of open window surfaces for each thread, ordered by last use. A lookup moves
 * its entry to the front or opens a new surface there, and the entry at the back is closed when
 * the list grows too long.
 */
#include "preview/surface_cache.h"

#include <list>
#include <memory>

namespace kv {
namespace {

class SurfaceCache {
public:
    WindowSurface* find(KvWindow window) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->window != window) continue;
            // Relinks the node without moving the surface, so pointers to it stay valid.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().surface.get();
        }
        auto surface = openWindowSurface(window);
        // A failure is not remembered; the next call tries again.
        if (!surface) return nullptr;
        entries_.push_front({window, std::move(surface)});
        // The ninth window evicts the least recently used one, whose surface pointers then dangle.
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

}  // namespace

WindowSurface* threadSurface(KvWindow window) {
    if (window == 0) return nullptr;
    return surfaces().find(window);
}

void dropThreadSurface(KvWindow window) {
    surfaces().drop(window);
}

}  // namespace kv
