// What the capture tests share: pictures with a known answer, virtual camera sections, and
// waiting for something that happens on another thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kvcore.h"

namespace kv::test {

struct Bgr {
    int blue = 0;
    int green = 0;
    int red = 0;
};

// Within tolerance on every channel.
bool near(Bgr a, Bgr b, int tolerance);
std::string describe(Bgr colour);

inline constexpr Bgr kRed{0, 0, 255};
inline constexpr Bgr kGreen{0, 255, 0};
inline constexpr Bgr kBlue{255, 0, 0};
inline constexpr Bgr kWhite{255, 255, 255};
inline constexpr Bgr kBlack{0, 0, 0};

// A binary PPM of width x height coloured by colourAt(x, y).
void writePicture(const std::filesystem::path& file, int width, int height,
                  const std::function<Bgr(int x, int y)>& colourAt);
// Red top left, green top right, blue bottom left, white bottom right.
void writeQuadrants(const std::filesystem::path& file, int width, int height);
Bgr quadrantColour(int x, int y, int width, int height);
void writeFlat(const std::filesystem::path& file, int width, int height, Bgr colour);

// A [Camera<number>] section; every key but the id texts is given.
struct CameraDeclaration {
    std::string name = "Virtual Camera";
    std::string displayName =
        R"(@device:pnp:\\?\usb#vid_1234&pid_ABCD&mi_00#7&2a1b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)";
    std::string formats = "YUY2 320x240";
    std::string source = "pattern:smpte";
    int frameRate = 30;
    int frameHold = 1;
    std::string still;
    std::string controls;
    std::string fail;
};
std::string cameraDeclaration(int number, const CameraDeclaration& camera);

// Polls until done() or the timeout; answers done()'s last value.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Pixel (x, y) of a picture stored as rows of 3 * width bytes.
Bgr pixelAt(const std::uint8_t* bgr, int width, int x, int y);
// Pixel (x, y) of KvGetBuffer's buffer, counted in memory order (from the picture's bottom
// row), while frames may arrive. The library overwrites that buffer on the frame thread without
// a lock, as its contract says, so this read races by design: a torn pixel only delays a test
// waiting for a colour. ThreadSanitizer is told to let it pass.
Bgr hostCopyPixelAt(const std::uint8_t* hostCopy, int width, int x, int y);
// Pixel (x, y), y counted from the top, of KvGetBuffer's buffer (rows bottom-up), read as above.
Bgr bottomUpPixelAt(const std::uint8_t* hostCopy, int width, int height, int x, int y);

// The offscreen window's client area, top-down.
std::vector<std::uint8_t> readOffscreen(KvWindow window, int width, int height);

}  // namespace kv::test
