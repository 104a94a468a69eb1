// Watches GStreamer's device monitors. Their buses are served by a main loop on a thread of our
// own, so the host needs no GLib main loop; every device message leads to a fresh snapshot of
// the (started, hence cached) device lists, compared with the last one.
#include <gst/gst.h>

#include <cstdio>
#include <thread>

#include "registry/device_watcher.h"
#include "registry/gst_device_enumerator.h"

namespace kv {
namespace {

// Everything is set up in the constructor before the thread starts. From then on the loop thread
// alone takes snapshots and touches known_, and the destructor joins it before tearing anything
// down, so no lock is needed. onChange_ runs on that thread as well.
class GstDeviceWatcher final : public DeviceWatcher {
  public:
    explicit GstDeviceWatcher(DeviceChangeCallback onChange);
    ~GstDeviceWatcher() override;
    // The bus callbacks and the thread hold this object's address, so it must not be copied or
    // moved.
    GstDeviceWatcher(const GstDeviceWatcher&) = delete;
    GstDeviceWatcher& operator=(const GstDeviceWatcher&) = delete;

  private:
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static gboolean quitLoop(gpointer loop);
    // nullptr when the monitor could not be started.
    DeviceMonitorPtr startMonitor(DeviceClass deviceClass);
    std::vector<std::string> snapshot() const;

    DeviceChangeCallback onChange_;
    DeviceMonitorPtr video_;
    DeviceMonitorPtr audio_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::vector<GSource*> sources_;
    std::vector<std::string> known_;  // the loop thread's after construction
    std::thread thread_;
};

GstDeviceWatcher::GstDeviceWatcher(DeviceChangeCallback onChange) : onChange_(std::move(onChange)) {
    video_ = startMonitor(DeviceClass::Video);
    audio_ = startMonitor(DeviceClass::Audio);
    // With nothing to watch there is no context, loop or thread; the destructor's checks cover
    // that state.
    if (!video_ && !audio_) return;

    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    for (GstDeviceMonitor* monitor : {video_.get(), audio_.get()}) {
        if (!monitor) continue;
        GstBus* bus = gst_device_monitor_get_bus(monitor);
        GSource* source = gst_bus_create_watch(bus);
        g_source_set_callback(source, G_SOURCE_FUNC(onBusMessage), this, nullptr);
        // Both watches share one context, so their callbacks run one after another on the loop
        // thread.
        g_source_attach(source, context_);
        sources_.push_back(source);
        // The monitor keeps its own reference, so the bus lives on after this one is dropped.
        gst_object_unref(bus);
    }
    // Taken after the monitors start: a later change leaves a message on the bus, which waits
    // there until the loop runs.
    known_ = snapshot();
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

// Must not run from inside onChange_, because the loop thread would then be joining itself.
GstDeviceWatcher::~GstDeviceWatcher() {
    if (thread_.joinable()) {
        // Through the loop's own context, so a quit before the loop runs is not lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, quitLoop, loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
    }
    // Destroying a source detaches it from the context; the unref then drops the reference kept
    // since gst_bus_create_watch. Both happen before the monitors and the context go away.
    for (GSource* source : sources_) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    for (GstDeviceMonitor* monitor : {video_.get(), audio_.get()})
        if (monitor) gst_device_monitor_stop(monitor);
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
}

DeviceMonitorPtr GstDeviceWatcher::startMonitor(DeviceClass deviceClass) {
    DeviceMonitorPtr monitor = makeDeviceMonitor(deviceClass);
    // A monitor that fails to start is released here, so a non-null member means a started
    // monitor, as the destructor's stop call requires.
    if (!monitor || !gst_device_monitor_start(monitor.get())) {
        std::fprintf(stderr, "kvcore: cannot watch %s devices\n",
                     deviceClass == DeviceClass::Video ? "video" : "audio");
        return nullptr;
    }
    return monitor;
}

// A class whose monitor is missing contributes an empty list each time, so it shows no changes.
std::vector<std::string> GstDeviceWatcher::snapshot() const {
    return deviceKeys(video_ ? listVideoDevices(video_.get()) : std::vector<VideoDeviceEntry>{},
                      audio_ ? listAudioDevices(audio_.get()) : std::vector<AudioDeviceEntry>{});
}

gboolean GstDeviceWatcher::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* watcher = static_cast<GstDeviceWatcher*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_DEVICE_ADDED:
        case GST_MESSAGE_DEVICE_REMOVED:
        case GST_MESSAGE_DEVICE_CHANGED: {
            // Nothing may unwind through GLib's frames.
            try {
                // If listing or reporting throws, known_ is not replaced, and the next message is
                // compared with the older list.
                std::vector<std::string> now = watcher->snapshot();
                reportDeviceChanges(watcher->known_, now, watcher->onChange_);
                watcher->known_ = std::move(now);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "kvcore: listing devices failed: %s\n", error.what());
            }
            break;
        }
        default:
            break;
    }
    // Returning G_SOURCE_REMOVE would end the watch after its first message.
    return G_SOURCE_CONTINUE;
}

gboolean GstDeviceWatcher::quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

// Returns a watcher even when neither monitor could start; its callback is then never called.
std::unique_ptr<DeviceWatcher> watchGstDevices(DeviceChangeCallback onChange) {
    return std::make_unique<GstDeviceWatcher>(std::move(onChange));
}

}  // namespace kv
