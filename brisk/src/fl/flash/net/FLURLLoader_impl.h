#pragma once

#include "fl/flash/events/FLEventDispatcher_impl.h"

namespace brisk::fl::flash::net {

// An FL URL loader: the object a transfer belongs to and reports its events to.
class FLURLLoader_impl : public events::FLEventDispatcher_impl {};

}  // namespace brisk::fl::flash::net
