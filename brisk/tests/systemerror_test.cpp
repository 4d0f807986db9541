#include "brisk/fw/util/systemerror.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

namespace brisk::fw::util {
namespace {

TEST(SystemError, ErrnoTable) {
  const struct {
    int error;
    int code;
  } rows[] = {
      {EACCES, -11020}, {EINVAL, -11034},       {EMFILE, -11053},      {EINTR, -11033},
      {EAGAIN, -11003}, {EWOULDBLOCK, -11003},  {EBADF, -11421},       {ENOMEM, -11410},
      {EFAULT, -11026}, {EINPROGRESS, -11032},  {EALREADY, -11004},    {ENOTSOCK, -11084},
      {EMSGSIZE, -11055}, {EAFNOSUPPORT, -11002}, {EADDRINUSE, -11000}, {EADDRNOTAVAIL, -11001},
      {ENETUNREACH, -11060}, {ECONNRESET, -11019}, {ENOTCONN, -11081},  {ETIMEDOUT, -11110},
      {ECONNREFUSED, -11018}, {EHOSTUNREACH, -11029}, {EOPNOTSUPP, -11089},
      // Not in the table: ENOENT too, as on the original platform.
      {ENOENT, -11200}, {EEXIST, -11200}, {0, -11200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(systemErrorCodeOf(row.error), row.code);
  }
}

TEST(SystemError, ReadsTheLastErrorAndResolverResults) {
  errno = ECONNREFUSED;
  EXPECT_EQ(systemErrorCode(), -11018);
  EXPECT_EQ(resolverErrorCode(EAI_NONAME), -11417);
  EXPECT_EQ(resolverErrorCode(EAI_AGAIN), -11418);
  EXPECT_EQ(resolverErrorCode(EAI_FAIL), -11419);
  EXPECT_EQ(resolverErrorCode(EAI_NODATA), -11420);
  EXPECT_EQ(resolverErrorCode(EAI_MEMORY), -11200);
}

}  // namespace
}  // namespace brisk::fw::util
