#pragma once

// The zvk debug-server methods "zvk:dump" and "zvk:checkformat" (not in the game's build).

#include "zu/zvk/zvk.h"

class zuJsonRpcServer;

#ifndef TOV_RODUVA
// Registers both methods on the server for the instance. A call made after the instance has been
// destroyed answers a JSON-RPC error.
void registerZvkRpcMethods(zvkInstanceData* instance, zuJsonRpcServer* server);
#endif
