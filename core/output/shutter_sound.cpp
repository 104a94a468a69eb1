/*
 * Plays a synthesised click through a GStreamer pipeline on a worker thread, so a caller only sets
 * a flag under a short lock. play() raises that flag and wakes run(), which clears it, drops the
 * lock and lets playOnce() build, run and tear down a pipeline. The samples are made on first use
 * and shared by later plays. The destructor raises a second flag and joins the worker.
 */
#include "output/shutter_sound.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cmath>
#include <numbers>

#include "capture/gst_ptr.h"
#include "platform/gst_init.h"

namespace kv::output {

namespace {

// Long enough for a sink that cannot open its device to say so.
constexpr GstClockTime kPlayTimeout = 2 * GST_SECOND;

std::vector<std::int16_t> makeClick() {
    constexpr int kSamples = kClickRate * 40 / 1000;
    std::vector<std::int16_t> samples(kSamples);
    // A fixed seed gives the same noise in every run; the unsigned arithmetic below wraps by
    // definition.
    std::uint32_t noise = 0x2545F491u;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kClickRate;
        noise = noise * 1664525u + 1013904223u;
        // The top 16 bits, 0 to 65535, map to -1.0 up to just below 1.0. The noise decays faster
        // than the tone (3 ms against 8 ms), so it is heard only at the start.
        const double hiss =
            (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * std::exp(-t / 0.003);
        const double tone = std::sin(2 * std::numbers::pi * 2300 * t) * std::exp(-t / 0.008);
        // Both parts stay within 1 and the weights add up to 1, so the result stays within 12000
        // and fits 16 bits.
        samples[i] = static_cast<std::int16_t>(std::lround(12000 * (0.6 * tone + 0.4 * hiss)));
    }
    return samples;
}

}  // namespace

const std::vector<std::int16_t>& shutterClick() {
    static const std::vector<std::int16_t> click = makeClick();
    return click;
}

ShutterSound::ShutterSound(std::string sink) : sink_(std::move(sink)) {
    thread_ = std::thread([this] { run(); });
}

ShutterSound::~ShutterSound() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a click in progress; one still pending is dropped, because run() tests stopping_
    // first.
    thread_.join();
}

void ShutterSound::play() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_all();
}

int ShutterSound::clicksPlayed() const {
    std::lock_guard lock(mutex_);
    return played_;
}

void ShutterSound::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
        // Cleared before playing, so a play() during the click raises it again: three such calls
        // give one more click.
        pending_ = false;
        lock.unlock();
        const bool played = playOnce();
        lock.lock();
        if (played) ++played_;
    }
}

bool ShutterSound::playOnce() const {
    if (!ensureGstreamer()) return false;
    const std::string description =
        "appsrc name=click format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate=" +
        std::to_string(kClickRate) + ",channels=1 ! audioconvert ! audioresample ! " + sink_;
    GError* error = nullptr;
    const ElementPtr pipeline(gst_parse_launch(description.c_str(), &error));
    if (error != nullptr) {
        // A pipeline with a part missing may still come back; it would never play.
        g_error_free(error);
        return false;
    }
    if (!pipeline) return false;

    const ElementPtr source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "click"));
    const std::vector<std::int16_t>& click = shutterClick();
    const gsize bytes = click.size() * sizeof(std::int16_t);
    GstBuffer* buffer = gst_buffer_new_memdup(click.data(), bytes);
    GST_BUFFER_PTS(buffer) = 0;
    // 640 samples at 16000 per second make 40,000,000 ns.
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(click.size(), GST_SECOND, kClickRate);
    gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer);
    // Without the end-of-stream mark the wait below would run to its timeout.
    gst_app_src_end_of_stream(GST_APP_SRC(source.get()));

    bool played = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        const BusPtr bus(gst_element_get_bus(pipeline.get()));
        const MessagePtr message(gst_bus_timed_pop_filtered(
            bus.get(), kPlayTimeout,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        // A null message means the timeout passed, which counts as not played.
        played = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
    }
    // A pipeline has to be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return played;
}

ShutterSound& shutterSound() {
    static ShutterSound sound("autoaudiosink");
    return sound;
}

}  // namespace kv::output
