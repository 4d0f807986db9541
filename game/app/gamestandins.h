#pragma once

// Services of the game that start-up and shutdown call and that do not exist yet, each doing what
// the game needs of it until then.

namespace brisk::game {

// The unattended test mode's run control. Until the test mode exists it is never active: no test is
// selected and no save slot is named.
class AdvTester {
 public:
  // The flag of a run whose test was selected on the command line.
  static constexpr int kTestSelected = 2;

  AdvTester() = default;
  virtual ~AdvTester() = default;
  AdvTester(const AdvTester&) = delete;
  AdvTester& operator=(const AdvTester&) = delete;

  // Prepares the run (only in test mode).
  virtual void prepareRun() {}
  virtual int flags() const { return 0; }
  bool isTestSelected() const { return (flags() & kTestSelected) != 0; }
  // The save slot the selected test starts from; -1 when it names none.
  virtual int getSelectedSaveSlot() const { return -1; }
};

}  // namespace brisk::game
