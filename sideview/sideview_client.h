#pragma once

// A sender's connection to a running viewer: one message at a time, each send waiting for the
// viewer's answer, so a frame has been drawn when send() returns.

#include <cstdint>
#include <span>
#include <string>

namespace sideview {

class SideviewClient {
public:
    SideviewClient() = default;
    ~SideviewClient();
    SideviewClient(const SideviewClient&) = delete;
    SideviewClient& operator=(const SideviewClient&) = delete;

    // Connects to the viewer at path; refuses a listener that runs as another user.
    bool connect(const std::string& path, std::string* error = nullptr);
    bool send(uint32_t kind, std::span<const uint8_t> payload, std::string* error = nullptr);
    void close();

private:
    int fd_ = -1;
};

}  // namespace sideview
