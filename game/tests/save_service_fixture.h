#pragma once

// The framework's save service over a temporary folder, opened for each test and closed after it,
// and the game's job list stepped as frames would.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"

namespace brisk::game {

class SaveServiceTest : public ::testing::Test {
 public:
  void SetUp() override { open(); }
  void TearDown() override { close(); }

  void open() {
    fw::db::Database::create();
    database = fw::db::Database::instance();
    for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
    }
  }
  void close() {
    const auto start = std::chrono::steady_clock::now();
    while (!database->close()) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "close never finished";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fw::db::Database::destroy();
  }
  // A fresh service over the same folder: its areas hold nothing until a slot is loaded.
  void reopen() {
    close();
    open();
  }
  // Frames of the job list until it is empty.
  void run() {
    for (int frame = 0; frame < 5000 && !list.empty(); ++frame) {
      list.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(list.empty()) << "the jobs never ended";
  }

  platform_test::TempFolder folder;
  fw::db::Database* database = nullptr;
  SaveJobList list;
};

}  // namespace brisk::game
