// Writing a picture as a file of any format but PDF, each format carrying the picture's
// resolution in its own field where it has one.
#pragma once

#include <string>

#include "output/image_format.h"
#include "output/jpeg_encoder.h"  // encodeJpeg(), the JPEG bytes alone
#include "output/still_image.h"

namespace kv::output {

// Encodes the picture in `format` and writes it under `path` through a temporary name in the
// same folder, renamed when complete: nothing half-written is ever left under the final name
// and an existing file is replaced whole. False, with no file and no temporary left, when the
// folder does not exist or is not writable, encoding fails, or format is Pdf.
bool writeImage(const StillImage& image, const std::string& path, ImageFormat format);

}  // namespace kv::output
