#pragma once

// Where the viewer listens. The socket is only ever made inside a folder that belongs to us and
// that nobody else may enter, so no other user can reach it, replace it or plant one for us.

#include <string>

namespace sideview {

// $XDG_RUNTIME_DIR/sideview.sock when that folder is private to us, else
// /tmp/sideview-<uid>/sideview.sock (the folder made private on first use).
std::string defaultSocketPath();

// True when dir is a real folder (not a link) owned by us that nobody else can read or enter.
bool isPrivateDirectory(const std::string& dir, std::string* why = nullptr);

// Makes dir with mode 0700 when missing; true when it is private afterwards.
bool ensurePrivateDirectory(const std::string& dir, std::string* error = nullptr);

std::string parentDirectory(const std::string& path);

}  // namespace sideview
