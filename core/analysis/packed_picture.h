#pragma once

// A picture in one block: BITMAPINFOHEADER (40 bytes, biSize >= 40) + palette for <= 8 bits +
// rows bottom-up (top-down when biHeight < 0), each row padded to 4 bytes. 24-bit BGR, 32-bit
// BGRx, 8-bit palette or grey, 1-bit. Every size field is checked against the block's real size.

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <vector>

namespace kv::analysis {

// BGR CV_8UC3; nullopt when the block is malformed, truncated or of an unsupported kind.
std::optional<cv::Mat> unpackPicture(std::span<const std::uint8_t> block);

// 24-bit for BGR, 8-bit grey palette for CV_8UC1 (BGRA loses its alpha); empty for an empty or
// unsupported picture.
std::vector<std::uint8_t> packPicture(const cv::Mat& picture);

}  // namespace kv::analysis
