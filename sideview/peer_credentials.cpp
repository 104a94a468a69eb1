/*
 * Asks the kernel for the peer's user id and compares it with our effective one; a failed query
 * counts as no match.
 */
#include "peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace sideview {

bool peerIsSameUser(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) {
        return false;
    }
    return cred.uid == geteuid();
}

}  // namespace sideview
