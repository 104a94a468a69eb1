// Running the independent readers (ImageMagick, exiftool, OpenJPEG's tools, qpdf, poppler)
// on files the code under test wrote.
#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

struct CommandResult {
    int status = -1;  // the exit status, -1 when the command did not run to an end
    std::string out;  // standard output
};

// Runs a shell command line, standard error discarded.
CommandResult runCommand(const std::string& command);

// The path in single quotes for the shell (a path, so that std::quoted is never chosen).
std::string quoted(const std::filesystem::path& path);

// Whether the program is on PATH.
bool haveTool(const std::string& program);

}  // namespace kv::test
