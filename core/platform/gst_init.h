// GStreamer is initialised lazily, once per process, by whichever thread first needs it.
#pragma once

namespace kv {

// Initialises GStreamer on the first call (later calls only answer). False when GStreamer
// cannot be initialised; every later call then answers false as well.
bool ensureGstreamer();

}  // namespace kv
