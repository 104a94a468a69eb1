#pragma once

namespace sideview {

// True when the process at the other end of the connected Unix socket fd runs as our user.
bool peerIsSameUser(int fd);

}  // namespace sideview
