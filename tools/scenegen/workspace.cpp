/*
 * Gives each thread its own buffers, created on its first call and destroyed when it ends.
 */
#include "workspace.h"

namespace kv::scenegen {

Workspace& workspace() {
    thread_local Workspace buffers;
    return buffers;
}

}  // namespace kv::scenegen
