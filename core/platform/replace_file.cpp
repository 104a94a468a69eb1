#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kv {
namespace {

// Large enough that the encoders' small writes reach the kernel in few calls.
constexpr std::size_t kStreamBuffer = 256 * 1024;

// The process's file mode mask, read without changing it (umask(2) can only set it, which
// would race with other threads creating files).
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

}  // namespace

ReplaceFile::ReplaceFile(const std::filesystem::path& path) : path_(path) {
    if (path_.filename().empty()) return;
    // A hidden sibling, so the rename stays on one file system.
    std::string name = path_.filename().string();
    name.insert(0, 1, '.');
    name.append(".XXXXXX");
    std::string temp = (path_.parent_path() / name).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    temp_ = temp;
    // mkstemp makes the file private; a finished picture gets the mode of any new file.
    if (::fchmod(fd, 0666 & ~processUmask()) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
        ::close(fd);
        discard();
        return;
    }
    std::setvbuf(stream_, nullptr, _IOFBF, kStreamBuffer);
}

ReplaceFile::~ReplaceFile() {
    discard();
}

bool ReplaceFile::commit(Sync sync) {
    if (stream_ == nullptr) return false;
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 &&
                         (sync == Sync::Cached || ::fsync(::fileno(stream_)) == 0);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed || ::rename(temp_.c_str(), path_.c_str()) != 0) {
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void ReplaceFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace kv
