#include "capture/capture_engine.h"

#include "interface/last_error.h"

namespace kv {

CCaptureEngine::CCaptureEngine(int cameraId, VideoDeviceEntry device)
    : cameraId_(cameraId), device_(std::move(device)) {}

CCaptureEngine::~CCaptureEngine() { close(); }

OpenResult CCaptureEngine::open(KvWindow window, const std::string& vendorId,
                                const std::string& productId) {
    vendorId_ = vendorId;
    productId_ = productId;
    window_ = window;
    // This build has no capture pipeline yet, so no device can be found to open.
    setLastError("no capture pipeline for this device in this build");
    return OpenResult::DeviceNotFound;
}

void CCaptureEngine::close() { opened_ = false; }

}  // namespace kv
