#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace kv {

namespace {

std::atomic<KvMessageBoxCB> messageBoxHook{nullptr};

}  // namespace

void setMessageBoxHook(KvMessageBoxCB hook) {
    messageBoxHook.store(hook);
}

int showMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    if (const KvMessageBoxCB hook = messageBoxHook.load())
        return hook(std::string(text).c_str(), std::string(caption).c_str(), flags);
    // One write per box, so boxes from several threads do not interleave.
    std::string line;
    if (!caption.empty()) line.append(caption).append(": ");
    line.append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return KV_ID_OK;
}

}  // namespace kv
