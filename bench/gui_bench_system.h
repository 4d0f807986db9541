#pragma once

// The GUI of a menu benchmark: a windowless 1280 x 720 instance whose drawing layer hands what it draws
// to a queue of the benchmark's kind, and a GUI system with one manager over files held in memory under
// a root, sized to the screen and taking the pointer.

#include <memory>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "bench/gui_bench_support.h"
#include "gui/nutmeg/nmdwapi.h"
#include "zu/zvk/zvk.h"

template <typename Queue>
class BenchGuiSystem {
public:
  BenchGuiSystem(MemoryGuiFiles& files, const char* root) {
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = 1280;
    args.height = 720;
    if (zvkCreateInstance(&args, &instance) != zvkSUCCESS) return;
    nutmeg::NmDwApi::setQueueFactory([](zvk::Instance*) { return std::make_unique<Queue>(); });
    nutmeg::NmDwApi::initialize(instance);
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&files);
    manager = system->createManager();
    manager->initialize(root, 1280, 720);
    manager->setScreenRect(1280, 720, 0, 0);
    manager->setPointerTarget(1);
  }
  ~BenchGuiSystem() {
    if (system != nullptr) {
      system->destroyManager(&manager);
      system->setFileAccess(nullptr);
      system->finalize();
    }
    if (instance != nullptr) {
      nutmeg::NmDwApi::finalize();
      nutmeg::NmDwApi::setQueueFactory(nullptr);
      zvkDestroyInstance(instance);
    }
  }
  BenchGuiSystem(const BenchGuiSystem&) = delete;
  BenchGuiSystem& operator=(const BenchGuiSystem&) = delete;

  zvk::Instance* instance = nullptr;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
};
