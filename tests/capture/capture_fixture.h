// Interface tests of the capture: virtual cameras declared per test, opened into offscreen
// windows that the test reads back.
#pragma once

#include <string>
#include <vector>

#include "capture_test_support.h"
#include "virtual_devices_fixture.h"

namespace kv::test {

class CaptureTest : public VirtualDevicesTest {
protected:
    void TearDown() override {
        KvUninit();
        for (KvWindow window : windows_) KvDestroyOffscreenWindow(window);
    }

    // Declares the cameras and registers them.
    void declareCameras(const std::vector<CameraDeclaration>& cameras) {
        std::string text;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            text += cameraDeclaration(static_cast<int>(i), cameras[i]);
        declare(text);
        ASSERT_EQ(KvInit(), 1);
    }

    KvWindow window(int width = 320, int height = 240) {
        windows_.push_back(KvCreateOffscreenWindow(width, height));
        return windows_.back();
    }

    // The picture file's path, written as quadrants of this size.
    std::string quadrants(const std::string& name, int width = 320, int height = 240) {
        writeQuadrants(dir_ / name, width, height);
        return (dir_ / name).string();
    }

    // One camera showing quadrants of 320 x 240 at frameRate.
    void declareQuadrantsCamera(int frameRate = 30) {
        CameraDeclaration camera;
        camera.source = "image:" + quadrants("quadrants.ppm");
        camera.frameRate = frameRate;
        declareCameras({camera});
    }

    // The frame KvGetBuffer answers, once there is one.
    static const unsigned char* waitForFrame(int index) {
        const unsigned char* frame = nullptr;
        waitUntil([&] {
            int width = 0;
            int height = 0;
            frame = KvGetBuffer(index, &width, &height);
            return frame != nullptr;
        });
        return frame;
    }

    std::vector<KvWindow> windows_;
};

}  // namespace kv::test
