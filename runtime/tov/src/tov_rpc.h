#pragma once

// The instance's JSON-RPC server (debug mode) and its loopback listener (started by the render loop
// when the instance asks for RPC, on `rpcPort` or, while `rpcPortSearch` is set, the next free port).

struct tovInstanceData;

void tovCreateRpcServer(tovInstanceData* instance);
void tovDestroyRpcServer(tovInstanceData* instance);
// With RPC asked for: the debug listener (its methods registered), then the server thread.
void tovStartRpcListener(tovInstanceData* instance);
// The server thread, once: nothing while it exists or the server runs.
void tovStartRpcServerThread(tovInstanceData* instance);
// The listener's waits end, the server stops (its running methods finish), then the listener goes.
void tovStopRpcListener(tovInstanceData* instance);
// The port the server listens on, 0 while it does not run.
int tovRpcServerPort(tovInstanceData* instance);
