/*
 * Finds or makes a private folder for temporary files, picks free names in it, and replaces files
 * by unlinking and recreating them. The folder path is worked out once and then shared by the
 * whole process; an empty path stands for failure and passes through the naming functions as an
 * empty result. Descriptors travel in UniqueFd, so early returns close them, while errno from the
 * failed call decides whether to retry, move on or give up.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {

namespace {

// Our per-user folder is acceptable only as a real directory of ours, closed to others.
// Working on an O_NOFOLLOW descriptor keeps the check and the chmod on the same inode.
bool securePrivateFolder(const std::filesystem::path& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return false;
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::fchmod(dir.get(), 0700) == 0;
}

// The first three characters (not bytes) of prefix, kept inside the folder.
std::string namePrefix(std::string_view prefix) {
    std::string out;
    int characters = 0;
    for (char c : prefix) {
        const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continuation && ++characters > 3) break;
        out += (c == '/' || c == '\0') ? '_' : c;
    }
    return out;
}

std::filesystem::path formName(const std::filesystem::path& folder, const std::string& prefix,
                               unsigned number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return folder / (prefix + hex + ".tmp");
}

}  // namespace

// Closes the held descriptor before taking the new one, so fd must not be the one already held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::filesystem::path preparePrivateTempFolder(const std::filesystem::path& root) {
    const std::string owner = "kvcore-" + std::to_string(::geteuid());
    const std::filesystem::path folder = root / owner;
    // EEXIST is no failure here: the folder may come from an earlier run, and
    // securePrivateFolder() decides whether it is usable.
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && securePrivateFolder(folder))
        return folder;
    // Someone else's folder or a link at our name: use a fresh one for this process.
    std::string pattern = (root / (owner + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data())) return pattern;
    return {};
}

std::filesystem::path privateTempFolder() {
    static const std::filesystem::path folder = [] {
        const char* tmpdir = std::getenv("TMPDIR");
        if (tmpdir && *tmpdir) return std::filesystem::path(tmpdir);
        return preparePrivateTempFolder("/tmp");
    }();
    return folder;
}

std::filesystem::path createTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                     unsigned startNumber) {
    if (folder.empty()) return {};
    const std::string head = namePrefix(prefix);
    unsigned number = startNumber & 0xFFFFu;
    // Tries each number from 1 to 0xFFFF at most once, wrapping past 0: from 0xFFFE it goes FFFE,
    // FFFF, 1, 2. Errors other than EEXIST end the search at once.
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        if (number == 0) number = 1;
        const std::filesystem::path name = formName(folder, head, number);
        UniqueFd file(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file) return name;
        if (errno != EEXIST) return {};
        number = (number + 1) & 0xFFFFu;
    }
    return {};
}

std::filesystem::path tempFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   unsigned unique) {
    if (folder.empty()) return {};
    if (unique != 0) return formName(folder, namePrefix(prefix), unique);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return createTempFile(
        folder, prefix,
        static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

UniqueFd openNoFollow(const std::filesystem::path& file, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd createReplacing(const std::filesystem::path& file, mode_t mode) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return UniqueFd();
    return openNoFollow(file, O_WRONLY | O_CREAT | O_EXCL, mode);
}

bool writeFileReplacing(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    UniqueFd out = createReplacing(file, mode);
    if (!out) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(out.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since retrying it could loop forever; a short
        // write just continues with the rest.
        if (written <= 0) {
            ::unlink(file.c_str());
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    // release() gives up ownership first, so the destructor cannot close the same number again;
    // close() is checked because it can report a delayed write error.
    if (::close(out.release()) != 0) {
        ::unlink(file.c_str());
        return false;
    }
    return true;
}

}  // namespace kv
