// sideview-send: drives a running viewer from scripts and other programs.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "message_builder.h"
#include "message_parser.h"
#include "sideview_client.h"
#include "socket_location.h"

namespace {

constexpr const char* kUsage =
    "usage: sideview-send FILE...          show up to four pictures side by side\n"
    "       sideview-send --frames W H     stream raw frames from standard input to the panels\n"
    "                                      in camera mode: W x H pixels, 3 bytes each in blue,\n"
    "                                      green, red order, top row first, no row padding\n"
    "       sideview-send --message KIND   send standard input as one message of that kind\n";

// A view, not a copy, so it is good only while the string lives. The temporaries passed to it
// below last until the send call they appear in has returned.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Fills buffer from standard input; the number of bytes read, short only at the end.
size_t readInput(uint8_t* buffer, size_t size) {
    size_t filled = 0;
    // A pipe may hand over less than was asked for, so one read need not fill a frame.
    while (filled < size) {
        ssize_t n = ::read(STDIN_FILENO, buffer + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    return filled;
}

// Accepts a whole decimal number from 1 to 65536 and otherwise leaves value untouched. "640x" is
// refused because text follows the digits.
bool parsePositive(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number <= 0 || number > 1 << 16) return false;
    *value = static_cast<int>(number);
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sideview-send: %s\n", message.c_str());
    return 1;
}

int sendFiles(sideview::SideviewClient& client, int count, char** files) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // The viewer runs in its own folder, so relative names are resolved here.
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(files[i], error);
        // Normalizing works on the text alone: "/a/b/../c.png" becomes "/a/c.png". A name that
        // cannot be made absolute is sent as typed.
        paths.push_back(error ? std::string(files[i]) : absolute.lexically_normal().string());
    }
    std::string error;
    if (!client.send(uint32_t(sideview::MessageKind::ShowFiles),
                     bytesOf(sideview::fileListText(paths)), &error)) {
        return fail(error);
    }
    return 0;
}

// The size has to go first, since the viewer reads a frame only when its length fits the size
// announced before it. Both buffers are reused for each frame: input holds the rows as read, frame
// the same rows turned over.
int sendFrames(sideview::SideviewClient& client, int width, int height) {
    std::string error;
    if (!client.send(uint32_t(sideview::MessageKind::FrameSize),
                     bytesOf(sideview::frameSizeText(width, height)), &error)) {
        return fail(error);
    }
    const size_t rowBytes = size_t(width) * 3;
    const size_t frameBytes = rowBytes * size_t(height);
    std::vector<uint8_t> input(frameBytes);
    std::vector<uint8_t> frame(frameBytes);
    for (;;) {
        size_t got = readInput(input.data(), frameBytes);
        // Input that ends between two frames is the normal finish; a partial frame is reported and
        // not sent.
        if (got == 0) return 0;
        if (got < frameBytes) return fail("the input ended inside a frame; that part was dropped");
        // Frames travel bottom row first.
        for (int y = 0; y < height; ++y) {
            // With a height of 480, input row 0 goes to row 479 and input row 479 to row 0.
            std::memcpy(frame.data() + size_t(height - 1 - y) * rowBytes,
                        input.data() + size_t(y) * rowBytes, rowBytes);
        }
        if (!client.send(uint32_t(sideview::MessageKind::Frame), frame, &error)) {
            return fail(error);
        }
    }
}

// Gathers the whole input before sending, because the header in front of the body carries its
// length. Empty input still sends a message, with an empty body.
int sendMessage(sideview::SideviewClient& client, uint32_t kind) {
    std::vector<uint8_t> payload;
    uint8_t chunk[65536];
    while (size_t got = readInput(chunk, sizeof(chunk))) {
        payload.insert(payload.end(), chunk, chunk + got);
        // A short chunk means the input has ended, so stop without another read: 70000 bytes come
        // as 65536 and then 4464.
        if (got < sizeof(chunk)) break;
    }
    std::string error;
    if (!client.send(kind, payload, &error)) return fail(error);
    return 0;
}

}  // namespace

// Arguments are checked before connecting, so wrong usage gives status 2 even when no viewer runs;
// failures after that give 1.
int main(int argc, char* argv[]) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    int width = 0;
    int height = 0;
    int kind = 0;
    const std::string mode = argv[1];
    // The argument count is tested first, so argv[2] and argv[3] are parsed only when both are
    // there.
    if (mode == "--frames" &&
        (argc != 4 || !parsePositive(argv[2], &width) || !parsePositive(argv[3], &height))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (mode == "--message" && (argc != 3 || !parsePositive(argv[2], &kind))) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    sideview::SideviewClient client;
    std::string error;
    const std::string path = sideview::defaultSocketPath();
    if (!client.connect(path, &error)) return fail("no viewer to talk to: " + error);
    if (mode == "--frames") return sendFrames(client, width, height);
    if (mode == "--message") return sendMessage(client, uint32_t(kind));
    // Whatever is not a known mode counts as a file name, so a picture really called "--frames"
    // has to be given as "./--frames".
    return sendFiles(client, argc - 1, argv + 1);
}
