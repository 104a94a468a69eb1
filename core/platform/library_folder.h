// Where the library lives and where its settings files (conf.ini, identity-card photos) go.
#pragma once

#include <filesystem>

namespace kv {

// The folder of the loaded libkvcore.so; the executable's folder when the library is linked
// into it (or cannot be located).
std::filesystem::path libraryModuleFolder();

struct ConfigFolderCandidates {
    std::filesystem::path overrideFolder;  // $KVCORE_CONFIG_DIR
    std::filesystem::path moduleFolder;    // libraryModuleFolder()
    std::filesystem::path xdgConfigHome;   // $XDG_CONFIG_HOME; ignored unless absolute
    std::filesystem::path home;            // $HOME
};

// The override (created if missing; empty when it cannot be made, never another folder),
// else the module folder when writable, else <config home>/kvcore created with mode 0700,
// where config home is xdgConfigHome or home/.config. Empty when none can be had.
std::filesystem::path chooseConfigFolder(const ConfigFolderCandidates& candidates);

// chooseConfigFolder() over this process's environment and module folder.
std::filesystem::path libraryConfigFolder();

// The library's settings file, conf.ini in libraryConfigFolder(); empty without that folder.
std::filesystem::path libraryConfigFile();

}  // namespace kv
