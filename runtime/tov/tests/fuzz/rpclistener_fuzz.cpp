// Calls the debug listener's methods and the instance's "tov:" methods through the server's
// dispatcher with random parameters, against a running debug-mode instance (windowless, no GPU,
// unpaced frames) over a small scene:
//
//   rpclistener_fuzz [seconds=60] [seed]
//
// Parameters are random pack trees (lists, dictionaries, strings from a pool of paths and type
// names, numbers, bools, nulls, tags, matter pointers) handed over as binary packs, or the JSON text
// of one mutated and read back. Matter pointers carry addresses of the scene's nodes and pieces, of
// ones deleted since (the scene is emptied and built again now and then), or near them, under their
// own type name, another or a made-up one. Every answer of a listener method must be a result
// dictionary with a status, or an error; every "tov:" answer a result or an error. A method that
// takes more than 30 s is a hang: the run stops.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/rendererwithoutpass.h"   // TOV_RODUVA: built against the full engine's interface
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/traverser.h"

namespace {

const char* const kMethods[] = {
    "deubg.sceneDump",        "runtime.active",           "runtime.frameForward",
    "runtime.isPause",        "runtime.pause",            "runtime.resize",
    "runtime.renderParam",    "runtime.setRenderParam",   "runtime.waveout",
    "scenegraph.getAllNodes", "scenegraph.getAncestorsByPieceType", "scenegraph.getChildren",
    "scenegraph.getNode",     "scenegraph.getNodesByPieceType",     "scenegraph.getPiecesFromNode",
    "scenegraph.getPieceUISpecs",
    "scenegraph.createNodeActor", "scenegraph.createNodeEmpty", "scenegraph.deleteAllNodes",
    "scenegraph.deleteNode",      "scenegraph.setParameter",    "prefab.setReference",
    "prefab.clear",               "prefab.getInstanceNodes",    "prefab.getModifiedParams",
    "resource.destroyAnimationCurve", "resource.updateAnimationCurve",
    "tov:shutdown",           "tov:Matter.isok",          "tov:Matter.grab",
    "tov:Matter.dump",        "tov:Matter.release",       "tov:Matter.typeName",
    "tov:Matter.isKindOf",    "tov:Node.name",            "tov:Node.path",
    "tov:Node.active",        "tov:Node.isActiveInHierarchy", "tov:Node.parent",
    "tov:Node.children",      "tov:Node.pieces",          "tov:Node.traverse",
    "tov:Node.getNodeByPath", "tov:Node.getPieceByPath",  "tov:Node.getNode",
    "tov:Node.getPiece",      "tov:Node.getPieceByType",  "tov:Piece.name",
    "tov:Piece.path",         "tov:Piece.owner",          "tov:pieces",
    "tov:actors",
    "scenegraph.selectNode",  "scenegraph.getSelectedNode", "scenegraph.focusNode",
    "mouse.operate",          "mouse.getAxisMode",        "mouse.setAxisMode",
    "mouse.getOperateMode",   "mouse.setOperateMode",
};

const char* const kTypeNames[] = {"Node", "Piece", "TransformPiece", "CameraPiece", "Matter", "ActorPiece", "Nope"};

// Addresses of nodes and pieces the scene has had, live or deleted since.
std::vector<uint64_t> knownAddresses;

const char* const kTexts[] = {
    "/", "node", "/stage", "/stage/box", "//stage/box", "x/stage", "/stage/..", "/./stage", "/missing", "", ":",
    "/stage/box:props", "Piece", "CameraPiece", "Node", "Matter", "enableRenderUI", "enableRenderGrid",
    "enableRenderSky", "btnL", "btnR", "btnM", "btnAlt", "btnCtrl", "btnShift", "x", "y", "wheelDelta",
    "ws://fuzz_step.png", "ws://fuzz_step.dds", "nosuch://x", "ws://", "\xff\xfe",
    "box", "a.b", "ws://missing.fbx", "ws://t.zutimeline", "ws://m.editMA", "ws://run.lua", "/stage/box:props.name",
    "x:transform.name", "/stage:transform.uispecs", "/animation", "a:b.c", "float", "FLOAT", "vector", "Prefab", "animation",
};

// A matter pointer: a known address (or one just beside it, or none at all) under a type name, as a
// DICT with "this" or as a bare number.
void writePointer(zuPackWriter& w, std::mt19937_64& rng) {
  uint64_t address = knownAddresses.empty() ? 0 : knownAddresses[rng() % knownAddresses.size()];
  if (rng() % 6 == 0) address += int64_t(rng() % 33) - 16;
  if (rng() % 12 == 0) address = rng();
  w.setTag(zuKey(kTypeNames[rng() % std::size(kTypeNames)]));
  if (rng() % 4 == 0) {
    w.writeUInt(address);
    return;
  }
  w.beginDict();
  w.writeKey(zuKey("this"));
  w.writeUInt(address);
  w.end();
}

void writeRandom(zuPackWriter& w, std::mt19937_64& rng, int depth) {
  if (rng() % 4 == 0) {
    writePointer(w, rng);
    return;
  }
  if (rng() % 8 == 0) w.setTag(zuKey(kTexts[rng() % std::size(kTexts)]));
  switch (rng() % (depth > 3 ? 6 : 8)) {
    case 0: w.writeNull(); break;
    case 1: w.writeBool(rng() % 2 != 0); break;
    case 2: w.writeInt(int64_t(rng() % 4 == 0 ? rng() : rng() % 4096) - 1024); break;
    case 3: w.writeFloat(float(int64_t(rng() % 20001) - 10000) / 7.0f); break;
    case 4:
    case 5: w.writeString(kTexts[rng() % std::size(kTexts)]); break;
    case 6: {
      w.beginList();
      for (int i = int(rng() % 5); i > 0; --i) writeRandom(w, rng, depth + 1);
      w.end();
      break;
    }
    default: {
      w.beginDict();
      for (int i = int(rng() % 5); i > 0; --i) {
        w.writeKey(zuKey(kTexts[rng() % std::size(kTexts)]));
        writeRandom(w, rng, depth + 1);
      }
      w.end();
      break;
    }
  }
}

std::string mutate(std::string text, std::mt19937_64& rng) {
  for (int e = 1 + int(rng() % 4); e > 0; --e) {
    const size_t n = text.size();
    static const char special[] = "{}[]\",:0-.etrufaln \\";
    switch (rng() % 3) {
      case 0:
        if (n) text[rng() % n] = special[rng() % (sizeof special - 1)];
        break;
      case 1: text.insert(rng() % (n + 1), 1, special[rng() % (sizeof special - 1)]); break;
      default:
        if (n) text.erase(rng() % n, 1 + rng() % 4);
        break;
    }
  }
  return text;
}

void buildScene(tovInstanceData* in) {
  tovFrameLockGuard guard(in);
  zu::sg::zuNode* root = in->m.sceneManager->getRoot();
  zuGrab<zu::sg::zuNode> stage = zu::sg::zuNode::create();
  stage->setName(zuInternedString("stage"));
  stage->setParent(root, true);
  zuGrab<zu::sg::zuNode> box = zu::sg::zuNode::create();
  box->setName(zuInternedString("box"));
  box->setParent(stage.get(), true);
  zuGrab<zu::sg::zuNode> nameless = zu::sg::zuNode::create();
  nameless->setName(zuInternedString());
  nameless->setParent(stage.get(), true);
  zuGrab<zu::sg::zuNode> camera = zu::gfw::createCameraNode("lamp");
  camera->setParent(root, true);
  zu::sg::zuTraverser walk(root);
  for (zu::sg::zuNode* node = root; node; node = walk.next()) {
    knownAddresses.push_back(uint64_t(reinterpret_cast<uintptr_t>(node)));
    for (zu::sg::zuPiece* piece = node->firstPiece(); piece; piece = piece->next())
      knownAddresses.push_back(uint64_t(reinterpret_cast<uintptr_t>(piece)));
  }
  // The oldest go once there are many.
  if (knownAddresses.size() > 256) knownAddresses.erase(knownAddresses.begin(), knownAddresses.end() - 256);
}

bool isAnswer(const char* method, const std::string& reply) {
  if (reply.find("\"error\":") != std::string::npos) return true;
  if (std::strncmp(method, "tov:", 4) == 0) return reply.find("\"result\":") != std::string::npos;
  return reply.find("\"status\":") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : uint64_t(std::random_device()());
  std::printf("rpclistener_fuzz: seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);

  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new zu::gfw::zuRendererWithoutPass(); });
  // The workspace lies one level down in a folder of this run's own, which so also holds the log
  // folder beside it ("../logs"), and goes with it at the end.
  const std::filesystem::path run =
      std::filesystem::temp_directory_path() / ("rpclistener_fuzz_" + std::to_string(::getpid()));
  const std::string workspace = (run / "ws").string();
  std::filesystem::create_directories(workspace);
  tovCreateInstanceArgs a{};
  a.version = 1013;
  a.workspaceDir = workspace.c_str();
  a.width = 64;
  a.height = 64;
  a.asyncLoaderWorkers = 0;
  a.asyncLoaderQueueCapacity = 16;
  a.debugMode = 1;
  a.enableRpc = 1;
  tovInstanceData* in = nullptr;
  if (tovCreateInstance(&a, &in) != tovSUCCESS || !in->rpcServer) {
    std::fprintf(stderr, "rpclistener_fuzz: no debug-mode instance\n");
    return 1;
  }
  // Debug mode turned the log on again; the methods' refusals are expected by the thousand.
  zuLogSetLevelThreshold(100000);
  zuLogSetConsoleOutput(0);
  zuLogSetFileOutput(false);
  in->m.targetFramerate.store(10000);
  buildScene(in);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t runs = 0;
  int failures = 0;
  while (std::chrono::steady_clock::now() < end && failures == 0) {
    const char* method = kMethods[rng() % std::size(kMethods)];
    zuPackVar params = zuPackVar::fromWriter([&](zuPackWriter& w) {
      if (rng() % 6 == 0) {
        writeRandom(w, rng, 0);
        return;
      }
      w.beginList();
      for (int i = int(rng() % 4); i > 0; --i) writeRandom(w, rng, 1);
      w.end();
    });
    zuMemoryBuffer::Handle fromJson;
    if (rng() % 3 == 0) {
      std::string text;
      zuPackJsonSerializer::dumpToString(text, params, nullptr, false);
      text = mutate(text, rng);
      fromJson = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false);
      params = fromJson ? zuPackVar::fromBuffer(fromJson.get()) : zuPackVar();
    }
    const zuPackVar request = zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginDict();
      w.writeKey(zuKey("jsonrpc"));
      w.writeString("2.0");
      w.writeKey(zuKey("id"));
      w.writeInt(int64_t(runs));
      w.writeKey(zuKey("method"));
      w.writeString(method);
      if (params.isok()) {
        w.writeKey(zuKey("params"));
        w.writePackVar(params);
      }
      w.end();
    });
    const auto started = std::chrono::steady_clock::now();
    zuPackWriterInline<4096, 16> replyStream;
    {
      zuPackWriter reply(replyStream);
      in->rpcServer->dispatch_(reply, request);
    }
    const zuPackVar replyValue(replyStream.data(), replyStream.data() + replyStream.tell());
    std::string text;
    zuPackJsonSerializer::dumpToString(text, replyValue, nullptr, false);
    if (!isAnswer(method, text)) {
      std::fprintf(stderr, "rpclistener_fuzz: %s gave no answer: %s\n", method, text.c_str());
      ++failures;
    }
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
      std::fprintf(stderr, "rpclistener_fuzz: %s took over 30 s\n", method);
      ++failures;
    }
    ++runs;
    // The deletes empty the scene now and then: it is built again.
    if (runs % 1000 == 0) buildScene(in);
  }
  tovDestroyInstance(in);
  tovSetRendererFactoryForTesting({});
  std::error_code ec;
  std::filesystem::remove_all(run, ec);
  std::printf("rpclistener_fuzz: %llu calls, %d failures\n", static_cast<unsigned long long>(runs), failures);
  return failures == 0 ? 0 : 1;
}
