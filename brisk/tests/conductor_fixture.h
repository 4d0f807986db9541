/*
 * Answers configuration lookups in tests from a parsed text and from values set in code, with a
 * clock and an environment that stay as the test sets them. getValue goes through getValues, which
 * tries the set values first and the parsed tree second. getEnvironment records what it was asked
 * and hands back the public fields, so a test can both steer and inspect the call.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "brisk/fw/client/configreader.h"
#include "brisk/fw/frame/patchconfig.h"

namespace brisk::fw::testing {

// A conductor whose configuration is a text in the configuration-reader format, plus values set one
// by one (these come first, and may hold what the text format cannot); a fixed clock and environment.
class TextConductor final : public frame::ConductorBase {
public:
  explicit TextConductor(const std::string& text)
      : tree_(client::createConfigFile(text.data(), int64_t(text.size()), client::heapMemory())) {}
  ~TextConductor() override { client::releaseConfigFile(tree_); }
  // The object owns the parsed tree, and a copy would release it a second time.
  TextConductor(const TextConductor&) = delete;
  TextConductor& operator=(const TextConductor&) = delete;

  // Setting a key again replaces its values, which leaves pointers from earlier lookups of that
  // key dangling.
  void set(const std::string& section, const std::string& key, std::vector<std::string> values) {
    extra_[{section, key}] = std::move(values);
  }

  const char* getValue(const char* section, const char* key) override {
    const char* first = nullptr;
    return getValues(section, key, &first, 1) > 0 ? first : nullptr;
  }
  int getValues(const char* section, const char* key, const char** out, int maximum) override {
    int count = 0;
    // A set entry hides the text's values for that key completely, even when its list is empty.
    // The result counts the pointers stored, at most maximum, not the values that exist.
    if (const auto found = extra_.find({section, key}); found != extra_.end()) {
      for (const std::string& value : found->second)
        if (count < maximum) out[count++] = value.c_str();
      return count;
    }
    const client::ConfigElement* element = tree_ ? client::findConfigElement(tree_, section) : nullptr;
    const client::ConfigDetail* detail = element ? client::findConfigDetail(element, key) : nullptr;
    if (!detail) return 0;
    // Values lie in buckets of linked nodes and come out in that order. A node without text gives
    // "" so that callers never meet a null among the results.
    for (const auto& bucket : detail->values)
      for (auto* node = bucket.first; node && count < maximum;
           node = static_cast<client::ConfigDetailString*>(node->next))
        out[count++] = node->text ? node->text : "";
    return count;
  }
  void getEnvironment(int64_t time, uint64_t* machineValue, std::string* text,
                      const std::string (&identity)[7]) override {
    environmentTime = time;
    environmentIdentity.assign(std::begin(identity), std::end(identity));
    *machineValue = machine;
    *text = environmentText;
  }

  int64_t now = 0x676A1B00;  // the clock, seconds
  uint64_t machine = 0x0123456789ABCDEFull;
  std::string environmentText;
  // Stays -1 until getEnvironment has been called.
  int64_t environmentTime = -1;
  std::vector<std::string> environmentIdentity;

protected:
  int64_t currentTime() const override { return now; }

private:
  client::ConfigTree* tree_;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> extra_;
};

}  // namespace brisk::fw::testing
