// The instance's file provider and its resource loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tov_test_support.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/configmanager.h"
#include "zu/fs/fileprovider.h"

namespace {

using tovtest::RuntimeTest;

TEST_F(RuntimeTest, InstanceInstallsTheProviderForItsLife) {
  // Only the YAML text of the configuration exists: its pack is made on the way in.
  std::filesystem::create_directories(workspace_.parent_path() / "config");
  std::ofstream(workspace_.parent_path() / "config" / "tov.conf") << "answer: 42\n";
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.enableResourceProvider = 1;   // without debug mode the tool stays off
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  ASSERT_NE(in->resourceFileProvider, nullptr);
  EXPECT_EQ(zuFileProvider::instance(), in->resourceFileProvider);
  EXPECT_FALSE(in->resourceFileProvider->toolEnabled());
  EXPECT_EQ(zuConfigManager::get(zuKey("answer")).toInt(), 42);
  tovDestroyInstance(in);
  EXPECT_EQ(zuFileProvider::instance(), nullptr);
}

}  // namespace
