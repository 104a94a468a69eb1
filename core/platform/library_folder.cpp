/*
 * Finds the folder this code was loaded from and picks a folder for the settings.
 * libraryConfigFolder gathers the candidates from the environment, the loader and the password
 * database; chooseConfigFolder then decides from its arguments and the file system alone. An empty
 * path means "none" throughout.
 */
#include "platform/library_folder.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kv {

namespace {

// Any object of the library will do for dladdr; a variable avoids casting a function pointer.
const char moduleAnchor = 0;

// canonical follows symbolic links, so a linked library yields the folder of the real file. If it
// fails, absolute sets error afresh, and the last line judges that second attempt.
std::filesystem::path absoluteFolderOf(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error) resolved = std::filesystem::absolute(file, error);
    return error ? std::filesystem::path() : resolved.parent_path();
}

// mode, less the umask, applies only to the last folder and only when it is created here; missing
// parents get default permissions. EEXIST may also mean a plain file, hence the final check.
bool makeFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return false;
    return std::filesystem::is_directory(folder, error);
}

std::filesystem::path envPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path homeFolder() {
    std::filesystem::path home = envPath("HOME");
    if (!home.empty()) return home;
    // Services started without HOME still have a password entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // pw_dir points into buffer, so it is copied into home before buffer goes away.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        home = found->pw_dir;
    return home;
}

}  // namespace

std::filesystem::path libraryModuleFolder() {
    Dl_info info{};
    // For an executable glibc reports argv[0], which may be relative to a folder long left.
    if (::dladdr(&moduleAnchor, &info) != 0 && info.dli_fname &&
        std::filesystem::path(info.dli_fname).is_absolute()) {
        std::filesystem::path folder = absoluteFolderOf(info.dli_fname);
        if (!folder.empty()) return folder;
    }
    // This link leads to the running executable, whatever the current folder is.
    return absoluteFolderOf("/proc/self/exe");
}

std::filesystem::path chooseConfigFolder(const ConfigFolderCandidates& candidates) {
    if (!candidates.overrideFolder.empty())
        return makeFolder(candidates.overrideFolder, 0755) ? candidates.overrideFolder
                                                           : std::filesystem::path();
    std::error_code error;
    // The module folder is only tested, never created.
    if (!candidates.moduleFolder.empty() &&
        std::filesystem::is_directory(candidates.moduleFolder, error) &&
        ::access(candidates.moduleFolder.c_str(), W_OK) == 0)
        return candidates.moduleFolder;
    std::filesystem::path configHome = candidates.xdgConfigHome;
    // An unset variable arrives as an empty path, which is not absolute either. A home of
    // /home/user then gives /home/user/.config/kvcore.
    if (!configHome.is_absolute())
        configHome =
            candidates.home.empty() ? std::filesystem::path() : candidates.home / ".config";
    if (configHome.empty()) return {};
    const std::filesystem::path folder = configHome / "kvcore";
    return makeFolder(folder, 0700) ? folder : std::filesystem::path();
}

std::filesystem::path libraryConfigFolder() {
    ConfigFolderCandidates candidates;
    candidates.overrideFolder = envPath("KVCORE_CONFIG_DIR");
    // With an override, chooseConfigFolder returns before it looks at the other candidates, so
    // they can stay empty.
    if (candidates.overrideFolder.empty()) {
        candidates.moduleFolder = libraryModuleFolder();
        candidates.xdgConfigHome = envPath("XDG_CONFIG_HOME");
        candidates.home = homeFolder();
    }
    return chooseConfigFolder(candidates);
}

std::filesystem::path libraryConfigFile() {
    const std::filesystem::path folder = libraryConfigFolder();
    // Appending to an empty folder would give a bare "conf.ini", which resolves against the
    // current directory.
    return folder.empty() ? folder : folder / "conf.ini";
}

}  // namespace kv
