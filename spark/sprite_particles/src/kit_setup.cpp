// The kit's set-up and teardown.

#include <cstdarg>
#include <cstdio>

#include "spark/sprite_particles/src/kit_core.h"
#include "spark/sprite_particles/src/kit_state_core.h"

namespace sprite_particles {
namespace {

// Stays null until initialize has passed its last refusal, so a non-null pointer means the slot
// tables are full length.
KitCore* g_kitCore = nullptr;

template <class T>
bool fillSlots(KitArray<T>& slots, uint32_t count, T value) {
  if (!slots.reserve(count)) {
    return false;
  }
  // The reserve above made the room, so these pushes neither reallocate nor fail, and their
  // results can go unread.
  for (uint32_t i = 0; i < count; ++i) {
    slots.push(value);
  }
  return true;
}

}  // namespace

KitCore* kitCore() { return g_kitCore; }

void kitMessage(const char* format, ...) {
  if (g_kitCore == nullptr || g_kitCore->parameter.messageCallback == nullptr) {
    return;
  }
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  g_kitCore->parameter.messageCallback(text);
}

bool initialize(const InitializeParameter& parameter) {
  // Reports through the parameter's own callback because kitMessage stays silent until g_kitCore
  // is set.
  auto refuse = [&parameter](const char* why) {
    if (parameter.messageCallback != nullptr) {
      char text[160];
      std::snprintf(text, sizeof text, "sprite particles: initialize refused: %s", why);
      parameter.messageCallback(text);
    }
    return false;
  };
  if (parameter.lightListener == nullptr) {
    return refuse("no light listener");
  }
  if (parameter.device == nullptr) {
    return refuse("no device");
  }
  if (parameter.objectMaxCount == 0) {
    return refuse("object capacity 0");
  }
  if (parameter.instanceMaxCount == 0) {
    return refuse("instance capacity 0");
  }
  if (g_kitCore != nullptr) {
    return refuse("already set up");
  }
  // Checked apart from the allocation below, since kitAllocate also answers null without an
  // allocator and the host would be told it was out of memory.
  if (globalAllocator() == nullptr) {
    return refuse("no allocator (setUpAllocator first)");
  }
  KitCore* core = kitNew<KitCore>("KitCore", __FILE__, __LINE__);
  // The slot tables get their full length now, while instanceOrder reserves at most 64 entries: a
  // capacity of 1000 reserves 64, a capacity of 10 reserves 10.
  if (core == nullptr || !fillSlots<KitData*>(core->dataSlots, parameter.objectMaxCount, nullptr) ||
      !fillSlots<uint32_t>(core->dataGenerations, parameter.objectMaxCount, 0) ||
      !fillSlots<KitInstance*>(core->instanceSlots, parameter.instanceMaxCount, nullptr) ||
      !fillSlots<uint32_t>(core->instanceGenerations, parameter.instanceMaxCount, 0) ||
      !core->instanceOrder.reserve(parameter.instanceMaxCount < 64 ? parameter.instanceMaxCount : 64)) {
    // Takes a null core too; otherwise the arrays already filled go back to the allocator with it.
    kitDelete(core);
    return refuse("out of memory for the capacities");
  }
  core->parameter = parameter;
  // Whole particles only: a remainder smaller than one Particle is dropped.
  core->unitMaxCount = parameter.unitMemoryBytes / sizeof(Particle);
  // The device builds its fixed objects (states, built-in textures and shaders) once, before the kit
  // draws anything; a device set up by an earlier kit keeps what it built.
  parameter.device->initialise();
  // Taken after the last refusal, so a refused call leaves both counts unchanged; finalize gives
  // them back.
  parameter.device->addReference();
  parameter.lightListener->addReference();
  g_kitCore = core;
  openKitState(parameter);
  return true;
}

void finalize() {
  KitCore* core = g_kitCore;
  if (core == nullptr) {
    return;
  }
  // The order matters: closeKitState runs the drawing's teardown, which needs the device, so the
  // device is released after it. g_kitCore is cleared late so that kitMessage still reaches the
  // host during these steps.
  stopCommunicator();
  destroyAllInstances();
  destroyAllData();
  closeKitState();
  core->parameter.lightListener->release();
  core->parameter.device->release();
  g_kitCore = nullptr;
  kitDelete(core);
}

bool isInitialized() { return g_kitCore != nullptr; }

}  // namespace sprite_particles
