// Watches the virtual device file through inotify on its folder: editors save by writing a new
// file and renaming it over the old one, which a watch on the file itself would lose.
//
//   inotify (folder) --events for our name--> quiet for a moment --> re-read --> compare
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "registry/device_watcher.h"
#include "registry/virtual_device_enumerator.h"

namespace kv {
namespace {

// A save often takes several writes; re-read once the folder has been quiet this long...
constexpr int kQuietMs = 50;
// ... but never wait longer than this for quiet.
constexpr auto kMaxDelay = std::chrono::milliseconds(1000);

// The watcher thread must not depend on the working directory staying where it was.
std::filesystem::path absolutePath(const std::filesystem::path& file) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(file, error);
    return error ? file : absolute;
}

class VirtualDeviceWatcher final : public DeviceWatcher {
  public:
    VirtualDeviceWatcher(const std::filesystem::path& file, DeviceChangeCallback onChange);
    ~VirtualDeviceWatcher() override;
    VirtualDeviceWatcher(const VirtualDeviceWatcher&) = delete;
    VirtualDeviceWatcher& operator=(const VirtualDeviceWatcher&) = delete;

  private:
    struct Watch {
        int descriptor = -1;
        std::string name;  // the file's name inside the watched folder
    };

    void addWatch(const std::filesystem::path& file);
    std::vector<std::string> snapshot();
    // Reads every pending event; true when one concerns the file.
    bool drainEvents();
    // False when asked to stop.
    bool waitForQuiet(pollfd (&fds)[2]);
    void run();

    VirtualDeviceEnumerator devices_;
    DeviceChangeCallback onChange_;
    int inotify_ = -1;
    int wake_ = -1;
    std::vector<Watch> watches_;
    std::vector<std::string> known_;  // the watcher thread's after construction
    std::thread thread_;
};

VirtualDeviceWatcher::VirtualDeviceWatcher(const std::filesystem::path& file,
                                           DeviceChangeCallback onChange)
    : devices_(absolutePath(file)), onChange_(std::move(onChange)) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0) {
        std::fprintf(stderr, "kvcore: cannot watch %s: %s\n", file.c_str(), std::strerror(errno));
        return;
    }
    const auto absolute = absolutePath(file);
    addWatch(absolute);
    // A symbolic link is edited where it points to.
    std::error_code error;
    const auto target = std::filesystem::weakly_canonical(absolute, error);
    if (!error && target != absolute) addWatch(target);
    if (watches_.empty()) return;
    // Taken after the watches exist, so no edit falls between the snapshot and the first event.
    known_ = snapshot();
    thread_ = std::thread([this] { run(); });
}

VirtualDeviceWatcher::~VirtualDeviceWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void VirtualDeviceWatcher::addWatch(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    constexpr std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    const int descriptor = inotify_add_watch(inotify_, folder.c_str(), mask);
    if (descriptor < 0) {
        std::fprintf(stderr, "kvcore: cannot watch %s: %s\n", folder.c_str(), std::strerror(errno));
        return;
    }
    watches_.push_back({descriptor, file.filename().string()});
}

std::vector<std::string> VirtualDeviceWatcher::snapshot() {
    return deviceKeys(devices_.videoDevices().value_or(std::vector<VideoDeviceEntry>{}),
                      devices_.audioDevices().value_or(std::vector<AudioDeviceEntry>{}));
}

bool VirtualDeviceWatcher::drainEvents() {
    bool relevant = false;
    alignas(inotify_event) char buffer[4096];
    while (true) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) return relevant;  // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                relevant = true;
                continue;
            }
            for (const Watch& watch : watches_) {
                if (event->wd != watch.descriptor) continue;
                // The folder itself going away changes the file as well.
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) relevant = true;
                if (event->len > 0 && watch.name == event->name) relevant = true;
            }
        }
    }
}

bool VirtualDeviceWatcher::waitForQuiet(pollfd (&fds)[2]) {
    const auto deadline = std::chrono::steady_clock::now() + kMaxDelay;
    while (std::chrono::steady_clock::now() < deadline) {
        const int ready = ::poll(fds, 2, kQuietMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents) return false;
        if (ready == 0) return true;
        drainEvents();
    }
    return true;
}

void VirtualDeviceWatcher::run() {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents) return;
        if (!drainEvents()) continue;
        if (!waitForQuiet(fds)) return;
        try {
            std::vector<std::string> now = snapshot();
            reportDeviceChanges(known_, now, onChange_);
            known_ = std::move(now);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kvcore: reading the virtual device file failed: %s\n",
                         error.what());
        }
    }
}

}  // namespace

std::unique_ptr<DeviceWatcher> watchVirtualDevices(const std::filesystem::path& file,
                                                   DeviceChangeCallback onChange) {
    return std::make_unique<VirtualDeviceWatcher>(file, std::move(onChange));
}

}  // namespace kv
