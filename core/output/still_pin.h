// Pictures from a camera's still pin: each is written as JPEG under the path the host gave
// last, upright and cut to the document when the camera finds documents.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "capture/frame_store.h"

namespace kv::output {

// The picture sizes a still pin delivers that we write; others are dropped.
bool isStillPictureSize(Size size);

class StillPin {
public:
    void setPath(std::string path);
    std::string path() const;

    // On the frame thread. False when the picture is not written (size not understood, no
    // path yet, or the write failed).
    bool save(const BgrFrame& picture, bool docDetect) const;

private:
    mutable std::mutex mutex_;
    std::string path_;  // guarded by mutex_
};

}  // namespace kv::output
