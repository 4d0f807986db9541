#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"

// A property database for the length of one test, as the runtime instance provides one.
class SgDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override { db_ = new zu::sg::zuPropertyDatabase(); }
  void TearDown() override { db_->destroy(); }
  zu::sg::zuPropertyDatabase* db_ = nullptr;
};

// The texts of a pack list of strings.
inline std::vector<std::string> sgStrings(const zuPackVar& list) {
  std::vector<std::string> out;
  for (zuPackVar it = list.begin(); it.isok(); ++it) out.emplace_back(it.toString(""));
  return out;
}

// A node named `name` under `parent` (at the tail, so children keep the order they are made in).
inline zu::sg::zuNode* sgChild(zu::sg::zuNode* parent, const char* name) {
  zuGrab<zu::sg::zuNode> n = zu::sg::zuNode::create();
  n->setName(zuInternedString(name));
  n->setParent(parent, true);
  return n.get();
}
