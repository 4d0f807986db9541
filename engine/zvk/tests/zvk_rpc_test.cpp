#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "engine/zvk/src/zvk_rpc.h"
#include "zu/pack/jsonserializer.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using namespace jsonrpc_test;

// The reply of one call as a pack, with its buffer.
struct Reply {
  zuMemoryBuffer::Handle buffer;
  zuPackVar root;
  zuPackVar result() const { return root.find(zuKey("result")); }
  zuPackVar error() const { return root.find(zuKey("error")); }
};

Reply call(int port, const std::string& method, const std::string& params) {
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"" + (params.empty() ? "" : ",\"params\":" + params) + "}";
  const std::string text = frameText(jsonrpc_test::exchange(port, frame(request)));
  Reply reply;
  reply.buffer = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false);
  if (reply.buffer) reply.root = zuPackVar::fromBuffer(reply.buffer.get());
  return reply;
}

class ZvkRpc : public ::testing::Test {
 protected:
  void SetUp() override {
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
    args.diagnostic = 1;   // live objects are listed only on a diagnostic instance
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
    ASSERT_NE(server_.port(), 0);
    registerZvkRpcMethods(instance_, &server_.server());
  }
  void TearDown() override {
    if (instance_) zvkDestroyInstance(instance_);
  }

  RunningServer server_;
  zvkInstanceData* instance_ = nullptr;
};

TEST_F(ZvkRpc, DumpListsLiveObjectsAndThenOnlyNewOnes) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8);
  zvk::UniqueTexture texture = zvk::createUniqueTexture(instance_, &args);
  Reply all = call(server_.port(), "zvk:dump", "");
  ASSERT_TRUE(all.result().isDict());
  const zuPackVar counters = all.result().find(zuKey("memoryUtilization"));
  EXPECT_EQ(counters.size(), 12);
  EXPECT_GE(counters.find(zuKey("textureCount")).toInt(), 1);
  EXPECT_GE(all.result().find(zuKey("textures")).size(), 1);
  call(server_.port(), "zvk:dump", R"({"diff":true})");
  Reply again = call(server_.port(), "zvk:dump", R"({"diff":true})");
  EXPECT_EQ(again.result().find(zuKey("textures")).size(), 0);
  EXPECT_EQ(again.result().find(zuKey("buffers")).size(), 0);
}

TEST_F(ZvkRpc, CheckFormatReportsEveryFormatInValueOrder) {
  Reply reply = call(server_.port(), "zvk:checkformat", "");
  const zuPackVar textures = reply.result().find(zuKey("textures"));
  ASSERT_EQ(textures.size(), zvkFORMAT_COUNT);
  int32_t value = 0;
  for (zuPackVar item = textures.begin(); item.isok(); ++item, ++value) {
    const std::string name = item.key().text ? item.key().text : "";
    EXPECT_EQ(name, zvkGetFormatName(zvkFormat(value)));
    const zuPackVar kinds = item.value();
    ASSERT_EQ(kinds.size(), 8) << name;
    const bool mobile = name.rfind("ETC2", 0) == 0 || name.rfind("EAC", 0) == 0 || name.rfind("ASTC", 0) == 0;
    for (zuPackVar kind = kinds.begin(); kind.isok(); ++kind) {
      if (mobile) {
        EXPECT_FALSE(kind.value().toBool(true)) << name << " " << kind.key().text;
      }
    }
    if (name == "R8G8B8A8_UNORM") {
      EXPECT_TRUE(kinds.find(zuKey("image")).toBool(false));
      EXPECT_TRUE(kinds.find(zuKey("imageAttachment")).toBool(false));
      EXPECT_TRUE(kinds.find(zuKey("cube")).toBool(false));
    }
  }
}

TEST_F(ZvkRpc, ACallAfterTheInstanceIsGoneAnswersAnError) {
  zvkDestroyInstance(instance_);
  instance_ = nullptr;
  for (const char* method : {"zvk:dump", "zvk:checkformat"}) {
    Reply reply = call(server_.port(), method, "");
    EXPECT_FALSE(reply.result().isok()) << method;
    EXPECT_EQ(reply.error().find(zuKey("code")).toInt(), -32000) << method;
  }
}

}  // namespace
