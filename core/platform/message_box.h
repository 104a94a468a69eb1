// Message boxes the library needs, shown by the host through its hook (KvSetMessageBoxCB).
#pragma once

#include <string_view>

#include "kvcore.h"

namespace kv {

// Any thread may set or clear the hook while another shows a box.
void setMessageBoxHook(KvMessageBoxCB hook);

// The host's answer (KV_ID_*) to text under caption with KV_MB_* flags; without a hook the
// text goes to stderr as "caption: text" and the answer is KV_ID_OK at once.
int showMessageBox(std::string_view text, std::string_view caption, unsigned flags);

}  // namespace kv
