#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

#include "base/handle.h"

namespace vorlin {

using XcbConnection = Handle<xcb_connection_t, xcb_disconnect>;
// Replies, errors and events from xcb are plain malloc'ed blocks.
template <typename T>
using XcbReply = Handle<T, std::free>;

}  // namespace vorlin
