/*
 * Checks how error objects print and what a thrown one looks like to its handler. The printed text
 * is the error's name, a colon and the message, with the error number before the message when
 * there is one to show. Errors are built from a table row, from a string with a number or from a
 * plain message.
 */
#include "brisk/src/fl/FLError_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "brisk/src/fl/fl_error_messages.h"
#include "brisk/tests/fl_test_support.h"

namespace brisk::fl {
namespace {

using FlErrorTest = fltest::FlRuntimeTest;

const char kDecodeText[] =
    "URLVariables.decode() に渡される文字列は、名前 / 値のペアを含む、URL エンコーディングされたクエリ文字列でなければなりません。";

TEST_F(FlErrorTest, RowErrorsAndArgumentErrorsPrintByteForByte) {
  auto decode = fl_make_shared<FLError_impl>(fl_error_2101);
  EXPECT_EQ(decode->name.text, "Error");
  EXPECT_EQ(decode->errorID, 2101);
  EXPECT_EQ(decode->toString().text, std::string("Error: Error #2101: ") + kDecodeText);

  auto broadcast = fl_make_shared<FLArgumentError_impl>("Broadcast of bubbling events is prohibited");
  EXPECT_EQ(broadcast->errorID, 0);
  EXPECT_EQ(broadcast->toString().text, "ArgumentError: Broadcast of bubbling events is prohibited");
  EXPECT_EQ(broadcast->getTypeInfo(), typeid(FLArgumentError_impl));
  fl_shared_ptr<FLError_impl> asBase = broadcast;
  EXPECT_EQ(fl_dynamic_pointer_cast<FLError_impl>(asBase).get(), broadcast.get());

  // The cast picks the character pointer constructor. A null pointer gives a null message, which
  // prints as nothing after the colon.
  auto nullMessage = fl_make_shared<FLArgumentError_impl>(static_cast<const char*>(nullptr));
  EXPECT_TRUE(nullMessage->message.isNull);
  EXPECT_EQ(nullMessage->toString().text, "ArgumentError: ");

  // Only a positive number is printed: 0 and -1 both give the bare message.
  const std::pair<int32_t, const char*> numbers[] = {{0, "Error: m"}, {1, "Error: Error #1: m"}, {-1, "Error: m"}};
  for (const auto& [id, text] : numbers) {
    const FLString printed = fl_make_shared<FLError_impl>(FLString("m"), id)->toString();
    EXPECT_EQ(printed.text, text);
    EXPECT_FALSE(printed.isNull);
  }
}

TEST_F(FlErrorTest, PlaceholdersAreKept) {
  // Without a placeholder in the text, the checks below would prove nothing about keeping it.
  ASSERT_NE(fl_error_1002.text.find("%2"), std::string::npos);
  auto error = fl_make_shared<FLError_impl>(fl_error_1002);
  EXPECT_EQ(error->message.text, fl_error_1002.text);
  EXPECT_NE(error->toString().text.find(fl_error_1002.text), std::string::npos);
  EXPECT_EQ(fl_error_10001.code, 10001);
}

TEST_F(FlErrorTest, ThrownErrorHoldsTheOnlyReference) {
  try {
    fl_throw_error(fl_make_shared<FLArgumentError_impl>("x"));
    FAIL() << "nothing thrown";
  } catch (const fl_shared_ptr<FLError_impl>& error) {
    // The handler catches by reference, as a copy would raise the count to 2.
    EXPECT_EQ(error.use_count(), 1);
    EXPECT_EQ(error->name.text, "ArgumentError");
  }
}

}  // namespace
}  // namespace brisk::fl
