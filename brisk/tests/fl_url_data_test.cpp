#include "brisk/src/fl/flash/net/FLURLData_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "brisk/tests/fl_test_support.h"

namespace brisk::fl::flash::net {
namespace {

class FlUrlDataTest : public fltest::FlRuntimeTest {
protected:
  static fl_shared_ptr<utils::FLByteArray_impl> arrayOf(const std::string& bytes) {
    auto array = utils::fl_make_byte_array();
    array->writeRaw(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return array;
  }
  static void expectNullText(const FLString& text) {
    EXPECT_TRUE(text.isNull);
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(text.tag, -1);
    EXPECT_FALSE(text.flag);
  }
};

TEST_F(FlUrlDataTest, BytesReadWholeAsTextHoweverFarTheyWereRead) {
  FLURLData data;
  auto array = arrayOf("name=value");
  array->setPosition(7);
  data.setBytes(array);
  EXPECT_EQ(data.getText(), FLString("name=value"));
  EXPECT_EQ(array->position(), 10u);
  EXPECT_EQ(data.getText(), FLString("name=value"));
  EXPECT_EQ(data.getBytes().get(), array.get());
  EXPECT_FALSE(data.getVariables());
}

TEST_F(FlUrlDataTest, AByteOrderMarkIsNotPartOfTheText) {
  FLURLData data;
  data.setBytes(arrayOf("\xEF\xBB\xBFtext"));
  EXPECT_EQ(data.getText(), FLString("text"));
  data.setBytes(arrayOf("\xEF\xBB"));  // too short to be one
  EXPECT_EQ(data.getText(), FLString("\xEF\xBB"));
}

TEST_F(FlUrlDataTest, VariablesAloneGiveANullTextAndNoBytes) {
  FLURLData data;
  auto variables = fl_make_shared<FLURLVariables_impl>(FLString("a=1"));
  data.setVariables(variables);
  expectNullText(data.getText());
  EXPECT_FALSE(data.getBytes());
  EXPECT_EQ(data.getVariables().get(), variables.get());
}

TEST_F(FlUrlDataTest, SettingVariablesReleasesATextOrBytes) {
  FLURLData data;
  data.text = FLString("held");
  data.setVariables(fl_make_shared<FLURLVariables_impl>(FLString("a=1")));
  expectNullText(data.getText());

  auto array = arrayOf("bytes");
  data.setBytes(array);
  const long before = array.use_count();
  data.setVariables(fl_make_shared<FLURLVariables_impl>(FLString("b=2")));
  EXPECT_EQ(array.use_count(), before - 1);  // its reference went with the setter
  expectNullText(data.getText());
  EXPECT_FALSE(data.getBytes());
}

TEST_F(FlUrlDataTest, ClearLeavesNothingButTheTextsFlag) {
  FLURLData data;
  data.text = FLString("x");
  data.text.flag = true;
  data.clear();
  EXPECT_TRUE(data.text.isNull);
  EXPECT_EQ(data.text.tag, -1);
  EXPECT_TRUE(data.text.flag);
  EXPECT_FALSE(data.bytes);
  EXPECT_FALSE(data.variables);
  FLURLData empty;
  expectNullText(empty.getText());
}

}  // namespace
}  // namespace brisk::fl::flash::net
