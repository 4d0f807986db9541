#pragma once

// The instance's JSON-RPC server (debug mode) and its loopback listener (started by the render loop
// when the instance asks for RPC, on `rpcPort` or, while `rpcPortSearch` is set, the next free port).

struct tovInstanceData;

void tovCreateRpcServer(tovInstanceData* instance);
void tovDestroyRpcServer(tovInstanceData* instance);
void tovStartRpcListener(tovInstanceData* instance);
void tovStopRpcListener(tovInstanceData* instance);
// The port the server listens on, 0 while it does not run.
int tovRpcServerPort(tovInstanceData* instance);
