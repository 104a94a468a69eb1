// Host hooks for the library's message boxes. Storing a pointer cannot throw, so no frame.
#include "kvcore.h"
#include "platform/message_box.h"

extern "C" {

KV_API void KvSetMessageBoxCB(KvMessageBoxCB callback) {
    kv::setMessageBoxHook(callback);
}

}  // extern "C"
