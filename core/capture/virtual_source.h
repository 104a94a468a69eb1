// A virtual camera of a KVCORE_DEVICES file, streaming like a real camera of the chosen format:
//
//   pattern:  videotestsrc (live) -> BGR -> [settings] -> videoconvert | jpegenc ->
//   image(s): appsrc (live) sending each prepared picture, frameHold frames each ->
//
// then, as for every camera, caps of the format -> appsink. The sink paces the frames at the
// declared frame rate. Pictures that cannot be read are left out; a camera left with no
// picture opens and sends nothing (a stalled camera, useful to tests).
//
// The device file is read again at opening (the camera must still be declared there, with its
// current declaration) and watched while streaming: a camera removed from the file is
// unplugged, which ends its stream as a real camera's unplugging does. Fail= makes one step
// of opening fail.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "capture/capture_source.h"
#include "capture/virtual_controls.h"
#include "capture/virtual_pictures.h"
#include "registry/virtual_devices.h"

namespace kv {

class VirtualCameraSource final : public CaptureSource {
public:
    VirtualCameraSource(const VirtualCameraSpec& registered, std::string deviceName,
                        SourceMemory& memory);
    ~VirtualCameraSource() override;

    bool locate(std::string& why) override;
    bool setUp(GstBin* pipeline, std::string& why) override;
    std::vector<Capability> capabilities() override;
    std::optional<Capability> currentFormat() override;
    GstElement* link(GstBin* pipeline, const Capability& format, std::string& why) override;
    bool pacedBySink() const override { return true; }

    std::optional<Size> stillSize() const override { return spec_.still; }
    bool linkStill(GstElement* appsrc, std::string& why) override;
    bool triggerStill() override;

    bool readyToStart(std::string& why) override;
    bool present() override;

    std::shared_ptr<CameraControls> controls() override { return controls_; }

private:
    GstElement* linkPattern(GstBin* pipeline, std::string& why);
    GstElement* linkPictures(std::string& why);
    void pushNextPicture();
    std::optional<cv::Mat> stillPicture();
    std::string failure(const char* step) const;

    static void onNeedData(GstElement* appsrc, guint length, gpointer self);
    static GstPadProbeReturn onPatternFrame(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    VirtualCameraSpec spec_;
    const std::string deviceName_;
    SourceMemory& memory_;
    std::shared_ptr<VirtualControls> controls_;
    std::filesystem::path deviceFile_;
    std::filesystem::file_time_type deviceFileTime_{};
    bool present_ = true;  // convert thread

    Capability format_;
    GstElement* source_ = nullptr;       // owned by the pipeline
    GstElement* stillSource_ = nullptr;  // owned by the pipeline
    std::size_t patternStride_ = 0;

    std::mutex mutex_;  // the streaming thread sends pictures, the host's thread asks for stills
    std::unique_ptr<VirtualPictures> pictures_;  // guarded by mutex_
    std::uint64_t frameNumber_ = 0;              // guarded by mutex_
};

}  // namespace kv
