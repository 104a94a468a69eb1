// Why the last failing export of this thread failed: one line for support.
#pragma once

#include <string>

namespace kv {

void setLastError(std::string text);
const char* lastError();
void clearLastError();

}  // namespace kv
