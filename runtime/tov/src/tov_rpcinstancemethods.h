#pragma once

// The instance's own "tov:" debug methods on its JSON-RPC server (debug mode): a client tests,
// names, grabs and releases scene matters given as matter pointers, dumps them, walks and searches
// the scene graph, renames nodes and pieces, switches nodes on and off, lists every piece and actor,
// and asks the host window to close. Matter pointers resolve only through the live-matter registry;
// every method runs under the instance mutex, between the scene work of two frames.

#include <cstdint>
#include <map>
#include <memory>

struct tovInstanceData;
namespace platform::window {
class Window;
}
namespace zu::sg {
class zuMatter;
class zuNode;
}  // namespace zu::sg

// What the methods share: the instance, the window and scene root of the moment of registration, and
// the references clients took with "tov:Matter.grab", counted per matter (guarded by the instance
// mutex, which every method holds).
struct tovInstanceRpcContext {
  tovInstanceData* instance = nullptr;
  platform::window::Window* window = nullptr;
  zu::sg::zuNode* root = nullptr;   // null once closed
  std::map<zu::sg::zuMatter*, int32_t> clientReferences;
};

// Registers the methods (the TOV_RODUVA build: 21 of them, without "tov:Node.active",
// "tov:Node.isActiveInHierarchy", "tov:pieces" and "tov:actors"), then, in the full build, the
// graphics layer's "zvk:" methods. Render thread, before the debug listener starts the server.
void tovRegisterInstanceRpcMethods(tovInstanceData* instance);
// After the server has stopped, with the scene still there: the methods answer as for an empty
// scene from now on, and the references clients took and never gave back are dropped.
void tovCloseInstanceRpcMethods(tovInstanceData* instance);
