/*
 * Builds the inputs that capture tests hand to virtual cameras and reads pixels back to judge what
 * arrived. Pictures are generated pixel by pixel from a colour function into binary PPM files, and
 * camera settings become ini-style sections whose source may name such a file. On the reading
 * side, the bottom-up lookup goes through the host-copy lookup and that one through the plain
 * lookup, so the row flip and the race annotations each sit in one place. No state is kept between
 * calls.
 */
#include "capture_test_support.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define KV_TSAN 1
// ThreadSanitizer's dynamic annotations (its runtime defines them).
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace kv::test {

bool near(Bgr a, Bgr b, int tolerance) {
    return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.red - b.red) <= tolerance;
}

std::string describe(Bgr colour) {
    return "(b " + std::to_string(colour.blue) + ", g " + std::to_string(colour.green) + ", r " +
           std::to_string(colour.red) + ")";
}

void writePicture(const std::filesystem::path& file, int width, int height,
                  const std::function<Bgr(int x, int y)>& colourAt) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgr colour = colourAt(x, y);
            // PPM stores red first while Bgr holds blue first, so the channels are written in
            // reverse order of the struct.
            out.put(static_cast<char>(colour.red));
            out.put(static_cast<char>(colour.green));
            out.put(static_cast<char>(colour.blue));
        }
    }
}

Bgr quadrantColour(int x, int y, int width, int height) {
    // Integer halves send an odd extra column or row to the right or bottom: at width 5 the split
    // is 2, so columns 0-1 are left and 2-4 right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom) return right ? kGreen : kRed;
    return right ? kWhite : kBlue;
}

void writeQuadrants(const std::filesystem::path& file, int width, int height) {
    writePicture(file, width, height,
                 [&](int x, int y) { return quadrantColour(x, y, width, height); });
}

void writeFlat(const std::filesystem::path& file, int width, int height, Bgr colour) {
    writePicture(file, width, height, [&](int, int) { return colour; });
}

std::string cameraDeclaration(int number, const CameraDeclaration& camera) {
    std::string text = "[Camera" + std::to_string(number) + "]\n";
    text += "FriendlyName=" + camera.name + "\n";
    text += "DisplayName=" + camera.displayName + "\n";
    text += "Formats=" + camera.formats + "\n";
    text += "Source=" + camera.source + "\n";
    text += "FrameRate=" + std::to_string(camera.frameRate) + "\n";
    text += "FrameHold=" + std::to_string(camera.frameHold) + "\n";
    if (!camera.still.empty()) text += "Still=" + camera.still + "\n";
    if (!camera.controls.empty()) text += "Controls=" + camera.controls + "\n";
    if (!camera.fail.empty()) text += "Fail=" + camera.fail + "\n";
    return text;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Asks once more past the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Bgr pixelAt(const std::uint8_t* bgr, int width, int x, int y) {
    // Widened before multiplying, so large pictures don't overflow int. At width 320, pixel (160,
    // 120) starts at byte (120 * 320 + 160) * 3 = 115680.
    const std::uint8_t* p = bgr + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

Bgr hostCopyPixelAt(const std::uint8_t* hostCopy, int width, int x, int y) {
#ifdef KV_TSAN
    // Begin and end must stay paired around the read. The pixel is copied out between them, so
    // nothing touches the shared buffer afterwards.
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
    const Bgr pixel = pixelAt(hostCopy, width, x, y);
#ifdef KV_TSAN
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    return pixel;
}

Bgr bottomUpPixelAt(const std::uint8_t* hostCopy, int width, int height, int x, int y) {
    return hostCopyPixelAt(hostCopy, width, x, height - 1 - y);
}

std::vector<std::uint8_t> readOffscreen(KvWindow window, int width, int height) {
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width) * height);
    // Any count other than the full picture, an error code included, gives an empty vector, so
    // callers can test for emptiness instead of comparing stale zeros.
    if (KvReadOffscreenWindow(window, bgr.data(), static_cast<int>(bgr.size())) !=
        static_cast<int>(bgr.size()))
        bgr.clear();
    return bgr;
}

}  // namespace kv::test
