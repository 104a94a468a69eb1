/*
 * Writes a still-pin picture as a JPEG under the path set last, after refusing unlisted sizes and,
 * on request, cutting out the document. The mutex guards only the path, which save() copies before
 * the slow work, so setPath() never waits for a file to be written.
 */
#include "output/still_pin.h"

#include <algorithm>
#include <array>

#include "analysis/auto_crop.h"
#include "output/image_format.h"
#include "output/image_writer.h"

namespace kv::output {

bool isStillPictureSize(Size size) {
    constexpr std::array<Size, 4> kSizes{Size{2592, 1944}, Size{2048, 1536}, Size{1920, 1080},
                                         Size{1600, 1200}};
    return std::ranges::find(kSizes, size) != kSizes.end();
}

void StillPin::setPath(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::string StillPin::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool StillPin::save(const BgrFrame& picture, bool docDetect) const {
    if (!isStillPictureSize(picture.size)) return false;
    const std::string target = path();
    if (target.empty()) return false;
    StillImage image;
    // Wraps the frame's memory without a copy, so picture must outlive image.
    image.pixels = cv::Mat(picture.size.height, picture.size.width, CV_8UC3,
                           const_cast<std::uint8_t*>(picture.data()), picture.stride());
    if (docDetect) {
        // With nothing found, or an empty cut, the whole picture is written.
        if (const auto found = analysis::autoCrop(image.pixels)) {
            cv::Mat upright = analysis::applyAutoCrop(image.pixels, *found);
            if (!upright.empty()) image.pixels = std::move(upright);
        }
    }
    return writeImage(image, target, ImageFormat::Jpeg);
}

}  // namespace kv::output
