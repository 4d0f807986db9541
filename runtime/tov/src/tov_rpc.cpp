// The instance's JSON-RPC server: made with a debug-mode instance, listening on loopback while the
// render loop runs; the host registers its own methods on it. Built per engine build: the TOV_RODUVA
// build offers the host no method registration.
#include "runtime/tov/src/tov_rpc.h"

#include <arpa/inet.h>

#include <optional>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_rpcinstancemethods.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/socket.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"

void tovCreateRpcServer(tovInstanceData* in) {
  if (in->m.createArgs.debugMode && !in->rpcServer) in->rpcServer = new zuJsonRpcServer();
}

void tovDestroyRpcServer(tovInstanceData* in) {
  tovStopRpcListener(in);
  delete in->rpcServer;
  in->rpcServer = nullptr;
}

void tovStartRpcListener(tovInstanceData* in) {
  if (!in->rpcServer || !in->m.createArgs.enableRpc || in->debugListener) return;
  in->debugListener = new tov::RpcListener(in);
  in->debugListener->startServer();
  in->debugListener->createViewerCamera();
}

void tovStartRpcServerThread(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  if (!in->rpcServer || in->rpcListener) return;
  in->rpcListener = new zuJsonRpcListener(*in->rpcServer);
  in->rpcListener->start(int(m.rpcPort), m.rpcPortSearch == 0);
}

void tovStopRpcListener(tovInstanceData* in) {
  // A method waiting for a frame that will not come answers at once, so the server's stop, which
  // lets running methods finish, does not wait on it.
  if (in->debugListener) in->debugListener->shutdown();
  if (in->rpcListener) {
    in->rpcListener->stop();
    delete in->rpcListener;
    in->rpcListener = nullptr;
  }
  tovCloseInstanceRpcMethods(in);
  delete in->debugListener;
  in->debugListener = nullptr;
}

int tovRpcServerPort(tovInstanceData* in) {
  return in && in->rpcServer && in->rpcServer->isRunning() ? in->rpcServer->listeningPort() : 0;
}

namespace tov {

#ifndef TOV_RODUVA
void Instance::registerRpcMethod(const char* name, const RpcMethod& method, bool noLock) {
  tovInstanceData* in = handle();
  if (!in->m.createArgs.debugMode || !in->rpcServer || !name) return;
  if (!method) {
    in->rpcServer->registerMethod(zuInternedString(name), zuJsonRpcMethod());
    return;
  }
  in->rpcServer->registerMethod(
      zuInternedString(name),
      zuJsonRpcMethod([in, method, noLock](zuPackStream& output, const zuPackVar& params) -> int {
        // Under the frame lock the method runs between frames, never beside the scene's update.
        if (!noLock) in->m.frameLock.lock();
        PackVar result;
        const PackVar argument = tovHostValue(params);
        const int status = method(&result, argument);
        if (status == 0) {
          const zuPackVar value = tovEngineValue(result);
          if (value.cursor()) zuPackWriter(output).writePackVar(value);
        }
        if (!noLock) in->m.frameLock.unlock();
        return status;
      }));
}
#endif

int Instance::getRPCServerPort() {
  tovInstanceData* in = handle();
  return in->m.createArgs.debugMode ? tovRpcServerPort(in) : 0;
}

}  // namespace tov

tovStatus tovCallRpcMethod(tov::PackVar* result, const char* host, int32_t port, const char* method,
                           const tov::PackVar* params) {
  const uint32_t address = zuSocket::resolveIPv4(host ? host : "localhost");
  // This process's own server: its methods run between frames (they hold the frame, or take the
  // frame lock). The render thread would wait for a frame that only it can run, so its call is
  // refused; another thread holding the frame lock hands it over while the method runs.
  tovInstanceData* own = tovLiveInstance();
  const bool ownServer = own && (ntohl(address) >> 24) == 127 && port > 0 && port == tovRpcServerPort(own);
  if (ownServer && own->isRenderThread()) {
    zuLogWarn("<tovCallRpcMethod> %s: called on the render thread, which this process's debug methods wait "
              "for; refused",
              method ? method : "");
    return tovERROR_NO_INSTANCE;
  }
  std::optional<tovFrameLockHandOver> handOver;
  if (ownServer) handOver.emplace(own);
  const zuPackVar engineParams = params ? tovEngineValue(*params) : zuPackVar();
  zuMemoryBuffer::Handle reply;
  const int code = zuJsonRpc::call(&reply, address, port, method, params ? &engineParams : nullptr);
  if (code == 0 && result) *result = reply ? tovHostValue(zuPackVar::fromBuffer(reply.get())) : tov::PackVar();
  return code;
}
