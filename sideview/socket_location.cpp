/*
 * Picks the socket path and checks that its folder is closed to other users. defaultSocketPath()
 * only names a place and creates nothing; ensurePrivateDirectory() makes the folder and then
 * applies the same test as isPrivateDirectory().
 */
#include "socket_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sideview {

std::string defaultSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isPrivateDirectory(runtime)) {
        return std::string(runtime) + "/sideview.sock";
    }
    return "/tmp/sideview-" + std::to_string(geteuid()) + "/sideview.sock";
}

bool isPrivateDirectory(const std::string& dir, std::string* why) {
    struct stat info {};
    auto fail = [&](const std::string& reason) {
        if (why) *why = dir + ": " + reason;
        return false;
    };
    // lstat() does not follow a link, so a link to a folder fails the next test.
    if (lstat(dir.c_str(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail("not a folder");
    if (info.st_uid != geteuid()) return fail("owned by another user");
    // 0700 passes; 0750 leaves 050 and fails.
    if ((info.st_mode & 077) != 0) return fail("open to other users");
    return true;
}

bool ensurePrivateDirectory(const std::string& dir, std::string* error) {
    // An existing entry is no error yet: the check below decides.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = dir + ": " + std::strerror(errno);
        return false;
    }
    return isPrivateDirectory(dir, error);
}

// "/a/b.sock" gives "/a", "/b.sock" gives "/" and "b.sock" gives ".".
std::string parentDirectory(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace sideview
