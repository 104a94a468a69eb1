/*
 * Keeps one error text per thread, so exports running on different threads cannot overwrite each
 * other's reason.
 */
#include "interface/last_error.h"

namespace kv {
namespace {
thread_local std::string lastErrorText;
}

void setLastError(std::string text) { lastErrorText = std::move(text); }
const char* lastError() { return lastErrorText.c_str(); }
void clearLastError() { lastErrorText.clear(); }

}  // namespace kv
