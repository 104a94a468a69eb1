/*
 * Runs shell commands through popen and hands back their output and exit status; the tool check
 * uses the same path, asking the shell's own command -v for a quoted name.
 */
#include "reader_tools.h"

#include <sys/wait.h>

#include <cstdio>

namespace kv::test {

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    // A command killed by a signal has no exit status and keeps the initial -1.
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

bool haveTool(const std::string& program) {
    return runCommand("command -v " + quoted(std::filesystem::path(program))).status == 0;
}

}  // namespace kv::test
