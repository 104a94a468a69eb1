/*
 * Plays a declared camera into a GStreamer pipeline, either as a generated pattern altered in a
 * pad probe or as pictures pushed into an appsrc on demand. The steps build on each other: locate
 * reads the declaration and finds the controls, setUp creates source_, link completes the chain,
 * and readyToStart hands the result to the streaming threads. From then on the callbacks run on
 * those threads, and mutex_ guards the pictures and the frame counter they share with still
 * requests.
 */
#include "capture/virtual_source.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <opencv2/core.hpp>

#include "capture/thread_handover.h"
#include "platform/ascii.h"
#include "registry/virtual_device_enumerator.h"

namespace kv {
namespace {

std::optional<VirtualCameraSpec> declaredCamera(const std::filesystem::path& file,
                                                const std::string& section) {
    VirtualDevices devices = loadVirtualDevices(file);
    // Section names match regardless of case, and an entry without a friendly name counts as not
    // declared.
    for (VirtualCameraSpec& camera : devices.cameras)
        if (equalsIgnoreCase(camera.section, section) && camera.friendlyName)
            return std::move(camera);
    return std::nullopt;
}

// A failure gives the default time, which present() takes to mean that the file is gone.
std::filesystem::file_time_type modificationTime(const std::filesystem::path& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    return error ? std::filesystem::file_time_type{} : time;
}

// The videotestsrc pattern of this nick; smpte for a nick videotestsrc does not know.
int patternValue(GstElement* source, const std::string& nick) {
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "pattern");
    if (!property || !G_IS_PARAM_SPEC_ENUM(property)) return 0;
    const GEnumValue* value =
        g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(property)->enum_class, nick.c_str());
    return value ? value->value : 0;
}

// The bin takes over the floating reference, so the returned pointer is borrowed. If the factory
// is missing, the result is null and the bin is unchanged.
GstElement* addElement(GstBin* bin, const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element) gst_bin_add(bin, element);
    return element;
}

}  // namespace

VirtualCameraSource::VirtualCameraSource(const VirtualCameraSpec& registered,
                                         std::string deviceName, SourceMemory& memory)
    : spec_(registered), deviceName_(std::move(deviceName)), memory_(memory) {}

VirtualCameraSource::~VirtualCameraSource() {
    // The pipeline has stopped before its source goes: its callbacks are over.
    takeOver(this);
}

std::string VirtualCameraSource::failure(const char* step) const {
    return deviceName_ + ": virtual camera made to fail at " + step + " (Fail= in its device file)";
}

bool VirtualCameraSource::locate(std::string& why) {
    const auto file = virtualDeviceFile();
    auto declared = file ? declaredCamera(*file, spec_.section) : std::nullopt;
    if (!declared) {
        why = deviceName_ + ": virtual camera [" + spec_.section + "] is not declared any more";
        return false;
    }
    // The fresh declaration replaces the registered one before failAt is tested, so an edited
    // Fail= entry counts from this opening on.
    spec_ = std::move(*declared);
    deviceFile_ = *file;
    // This time is the baseline against which present() detects a change to the file.
    deviceFileTime_ = modificationTime(deviceFile_);
    if (spec_.failAt == VirtualFailure::Open) {
        why = failure("finding the device");
        return false;
    }
    // The controls live in memory_, which must outlive this object, so values set in an earlier
    // opening survive. They are replaced when the declaration differs or when the stored object is
    // of another type.
    auto kept = std::dynamic_pointer_cast<VirtualControls>(memory_.controls);
    if (!kept || !kept->declaredAs(spec_.controls)) {
        kept = std::make_shared<VirtualControls>(spec_.controls);
        memory_.controls = kept;
    }
    controls_ = std::move(kept);
    return true;
}

bool VirtualCameraSource::setUp(GstBin* pipeline, std::string& why) {
    if (spec_.failAt == VirtualFailure::Filters) {
        why = failure("setting up its capture elements");
        return false;
    }
    // link chooses its branch by the same kind, so source_ is a videotestsrc for linkPattern and
    // an appsrc for linkPictures.
    const bool pattern = spec_.source.kind == VirtualSourceKind::Pattern;
    source_ = addElement(pipeline, pattern ? "videotestsrc" : "appsrc");
    if (!source_) {
        why = deviceName_ + (pattern ? ": GStreamer's videotestsrc is not installed"
                                     : ": GStreamer's appsrc is not installed");
        return false;
    }
    return true;
}

// The declared order is kept, because currentFormat takes the first entry as the camera's default.
// Formats whose name has no subtype are dropped.
std::vector<Capability> VirtualCameraSource::capabilities() {
    std::vector<Capability> offered;
    for (const VirtualFormat& format : spec_.formats) {
        const auto subtype = subtypeFromName(format.subtype);
        if (!subtype) continue;
        for (const Size& size : format.sizes) offered.push_back({*subtype, size});
    }
    return offered;
}

std::optional<Capability> VirtualCameraSource::currentFormat() {
    const auto offered = capabilities();
    if (offered.empty()) return std::nullopt;
    return offered.front();
}

GstElement* VirtualCameraSource::link(GstBin* pipeline, const Capability& format,
                                      std::string& why) {
    if (spec_.failAt == VirtualFailure::Format) {
        why = failure("setting its format");
        return nullptr;
    }
    // Both link branches read format_, and the pattern probe later takes the picture size from it.
    format_ = format;
    return spec_.source.kind == VirtualSourceKind::Pattern ? linkPattern(pipeline, why)
                                                           : linkPictures(why);
}

GstElement* VirtualCameraSource::linkPattern(GstBin* pipeline, std::string& why) {
    // A live videotestsrc produces frames in step with the clock instead of as fast as it can.
    g_object_set(source_, "is-live", TRUE, "pattern", patternValue(source_, spec_.source.pattern),
                 nullptr);
    GstElement* raw = addElement(pipeline, "capsfilter");
    // The caller connects the returned encoder to the rest of the pipeline; only the part up to it
    // is linked here.
    GstElement* encoder =
        addElement(pipeline, format_.subtype == MediaSubtype::Mjpg ? "jpegenc" : "videoconvert");
    if (!raw || !encoder) {
        why = deviceName_ + ": GStreamer's jpegenc or videoconvert is not installed";
        return nullptr;
    }
    // Fixing BGR, size and rate ahead of the encoder gives the probe a known pixel layout to work
    // on.
    const CapsPtr bgr = capsFor({MediaSubtype::Rgb24, format_.size}, spec_.frameRate);
    g_object_set(raw, "caps", bgr.get(), nullptr);
    if (!gst_element_link_many(source_, raw, encoder, nullptr)) {
        why = deviceName_ + ": the virtual camera's elements do not link";
        return nullptr;
    }
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, static_cast<guint>(format_.size.width),
                              static_cast<guint>(format_.size.height));
    // The probe sees only raw bytes, so the stride is worked out once here. A width of 322 takes
    // 966 bytes per row, padded to 968.
    patternStride_ = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    // The probe sits between the filter and the encoder, the last place where the pixels are still
    // plain BGR.
    const PadPtr pad(gst_element_get_static_pad(raw, "src"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &VirtualCameraSource::onPatternFrame,
                      this, nullptr);
    return encoder;
}

GstElement* VirtualCameraSource::linkPictures(std::string&) {
    {
        std::lock_guard lock(mutex_);
        // The files are decoded here, before streaming starts, so a large folder lengthens the
        // opening rather than delaying frames.
        pictures_ = std::make_unique<VirtualPictures>(pictureFiles(spec_.source), format_);
        frameNumber_ = 0;
    }
    const CapsPtr caps = capsFor(format_, spec_.frameRate);
    // The time format is needed because the frames carry timestamps, while appsrc counts in bytes
    // by default. The short queue keeps few frames waiting ahead, so a changed setting shows soon.
    g_object_set(source_, "caps", caps.get(), "is-live", TRUE, "format", GST_FORMAT_TIME,
                 "max-buffers", static_cast<guint64>(2), nullptr);
    g_signal_connect(source_, "need-data", G_CALLBACK(&VirtualCameraSource::onNeedData), this);
    return source_;
}

void VirtualCameraSource::onNeedData(GstElement*, guint, gpointer self) {
    // This is constructed before any member is touched and lasts until the push is done; it pairs
    // with the handOver in readyToStart.
    const StreamingCallback callback(self);
    static_cast<VirtualCameraSource*>(self)->pushNextPicture();
}

void VirtualCameraSource::pushNextPicture() {
    // At 30 frames per second the period is 33333333 ns. Both frameRate and frameHold serve as
    // divisors, so they must be above zero.
    const GstClockTime period = gst_util_uint64_scale_int(GST_SECOND, 1, spec_.frameRate);
    BufferPtr frame;
    {
        std::lock_guard lock(mutex_);
        // With no picture nothing is pushed and the frame number stays where it is.
        if (!pictures_ || pictures_->count() == 0) return;
        const auto hold = static_cast<std::uint64_t>(spec_.frameHold);
        // With a hold of 3 and two pictures, frames 0 to 2 show picture 0, frames 3 to 5 show
        // picture 1, and frame 6 returns to picture 0.
        const std::size_t index = (frameNumber_ / hold) % pictures_->count();
        // The controls' own mutex is taken while mutex_ is held. The controls do not call back
        // into this class, so the order cannot reverse.
        const BufferPtr picture = pictures_->encoded(index, controls_->adjustment());
        if (!picture) return;
        // A new buffer sharing the picture's memory, so each frame has its own timestamp.
        frame.reset(gst_buffer_copy(picture.get()));
        // Sinks sync on the decoding time first: the copy keeps the converter's, so reset it.
        GST_BUFFER_PTS(frame.get()) = frameNumber_ * period;
        GST_BUFFER_DTS(frame.get()) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(frame.get()) = period;
        ++frameNumber_;
    }
    // The push takes ownership of the buffer, hence the release. It happens outside the lock, so a
    // still request does not wait for it.
    gst_app_src_push_buffer(GST_APP_SRC(source_), frame.release());
}

GstPadProbeReturn VirtualCameraSource::onPatternFrame(GstPad*, GstPadProbeInfo* info,
                                                      gpointer data) {
    const StreamingCallback callback(data);
    auto* self = static_cast<VirtualCameraSource*>(data);
    const PictureAdjustment adjustment = self->controls_->adjustment();
    // With neutral settings the frame passes without being copied or mapped.
    if (adjustment.isIdentity()) return GST_PAD_PROBE_OK;
    // This may return a copy and gives up the old reference, so the probe info has to point at the
    // result before the pipeline goes on.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
    const Size size = self->format_.size;
    if (map.size >= self->patternStride_ * static_cast<std::size_t>(size.height)) {
        // The Mat wraps the mapped memory without copying, so the adjustment lands in the buffer
        // itself. It must not be used after the unmap.
        cv::Mat picture(size.height, size.width, CV_8UC3, map.data, self->patternStride_);
        adjustPicture(picture, adjustment);
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

bool VirtualCameraSource::linkStill(GstElement* appsrc, std::string& why) {
    // A camera without a still size counts as success; stillSource_ stays null and triggerStill
    // then returns false.
    if (!spec_.still) return true;
    const CapsPtr caps = capsFor({MediaSubtype::Rgb24, *spec_.still});
    if (!caps) {
        why = deviceName_ + ": no caps for the still pin";
        return false;
    }
    // Stills are pushed without timestamps of their own, so appsrc stamps each one on arrival.
    g_object_set(appsrc, "caps", caps.get(), "is-live", TRUE, "format", GST_FORMAT_TIME,
                 "do-timestamp", TRUE, nullptr);
    stillSource_ = appsrc;
    return true;
}

// spec_.still must be set, which triggerStill checks first. The result comes without the settings
// applied.
std::optional<cv::Mat> VirtualCameraSource::stillPicture() {
    const Size size = *spec_.still;
    if (spec_.source.kind != VirtualSourceKind::Pattern) {
        std::filesystem::path file;
        {
            std::lock_guard lock(mutex_);
            if (!pictures_ || pictures_->count() == 0) return std::nullopt;
            const auto hold = static_cast<std::uint64_t>(spec_.frameHold);
            // frameNumber_ is the next frame to send, so the one last sent is one less. With a
            // hold of 2 and frameNumber_ at 2, frame 1 gives picture 0, where frame 2 would
            // already give picture 1.
            const std::uint64_t shown = frameNumber_ == 0 ? 0 : frameNumber_ - 1;
            file = pictures_->file((shown / hold) % pictures_->count());
        }
        // The file is read again at the still size, instead of enlarging the streamed picture, and
        // outside the lock so that decoding does not hold up the stream.
        return loadPicture(file, size);
    }
    // One frame of the pattern at the still size.
    const ElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GstElement* source = addElement(GST_BIN(pipeline.get()), "videotestsrc");
    GstElement* sink = addElement(GST_BIN(pipeline.get()), "appsink");
    if (!source || !sink) return std::nullopt;
    const CapsPtr caps = capsFor({MediaSubtype::Rgb24, size});
    // The source stops after one frame, and with sync off the sink delivers it without waiting for
    // the clock.
    g_object_set(source, "num-buffers", 1, "pattern", patternValue(source, spec_.source.pattern),
                 nullptr);
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, nullptr);
    if (!gst_element_link(source, sink)) return std::nullopt;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // This blocks the caller for up to 5 seconds; a timeout gives a null sample and so no picture.
    const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND));
    std::optional<cv::Mat> picture;
    if (GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr) {
        GstVideoInfo info;
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, static_cast<guint>(size.width),
                                  static_cast<guint>(size.height));
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The clone owns its pixels, as the mapped memory is out of reach after the unmap.
            if (map.size >= GST_VIDEO_INFO_SIZE(&info))
                picture = cv::Mat(size.height, size.width, CV_8UC3, map.data,
                                  static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)))
                              .clone();
            gst_buffer_unmap(buffer, &map);
        }
    }
    // GStreamer requires elements to be in the null state before their last reference goes.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return picture;
}

bool VirtualCameraSource::triggerStill() {
    if (!stillSource_ || !spec_.still) return false;
    auto picture = stillPicture();
    if (!picture) return false;
    // The settings are applied here for both kinds of source, since stillPicture returns the
    // unaltered picture.
    adjustPicture(*picture, controls_->adjustment());
    BufferPtr buffer = bgrBuffer(*picture);
    if (!buffer) return false;
    return gst_app_src_push_buffer(GST_APP_SRC(stillSource_), buffer.release()) == GST_FLOW_OK;
}

bool VirtualCameraSource::readyToStart(std::string& why) {
    // The last step before the stream starts: what the steps set up goes to the streaming
    // threads' callbacks.
    handOver(this);
    if (spec_.failAt != VirtualFailure::Start) return true;
    why = failure("starting its stream");
    return false;
}

// The file is parsed again only when its modification time changes, so frequent calls stay cheap;
// otherwise the last answer stands. spec_ is left alone, so other edits wait for the next opening.
bool VirtualCameraSource::present() {
    const auto time = modificationTime(deviceFile_);
    if (time == std::filesystem::file_time_type{}) {
        present_ = false;
    } else if (time != deviceFileTime_) {
        deviceFileTime_ = time;
        present_ = declaredCamera(deviceFile_, spec_.section).has_value();
    }
    return present_;
}

}  // namespace kv
