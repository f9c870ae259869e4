// Reading a regular file through a read-only mapping, a window at a time: the converter
// reads the page cache directly, which saves the copy that read(2) makes, and each window
// leaves the process once it is done, so the memory stays small whatever the file's size.
#pragma once

#include "engine/streams.h"

namespace perekod::cli {

// The window: large enough that mapping it costs little, small enough for the memory bound.
inline constexpr std::size_t kMapWindow = 4 << 20;

// Hands the whole of the regular file `fd` to `sink`, window by window.  Returns false,
// having written nothing, where the file cannot be mapped (the caller then reads it).
// Throws what the sink throws.
bool FeedMapped(int fd, ByteSink& sink);

}  // namespace perekod::cli
