/*
 * Translates errno values and resolver results into the framework's own negative codes by
 * searching two fixed tables. The tables are separate because EAI results and errno values are
 * different number sets that may overlap.
 */
#include "brisk/fw/util/systemerror.h"

#include <netdb.h>

#include <cerrno>

namespace brisk::fw::util {
namespace {

struct ErrorRow {
  int error;
  int code;
};

// errno values and the codes of their Windows socket namesakes; a few plain system errors take the
// codes of the Windows errors they stand for.
constexpr ErrorRow kErrnoRows[] = {
    {EBADF, -11421},         {ENOMEM, -11410},        {EINTR, -11033},
    {EACCES, -11020},        {EFAULT, -11026},        {EINVAL, -11034},
    {EMFILE, -11053},        {EAGAIN, -11003},        {EINPROGRESS, -11032},
    {EALREADY, -11004},      {ENOTSOCK, -11084},      {EDESTADDRREQ, -11022},
    {EMSGSIZE, -11055},      {EPROTOTYPE, -11096},    {ENOPROTOOPT, -11075},
    {EPROTONOSUPPORT, -11095}, {ESOCKTNOSUPPORT, -11105}, {EOPNOTSUPP, -11089},
    {EPFNOSUPPORT, -11092},  {EAFNOSUPPORT, -11002},  {EADDRINUSE, -11000},
    {EADDRNOTAVAIL, -11001}, {ENETDOWN, -11058},      {ENETUNREACH, -11060},
    {ENETRESET, -11059},     {ECONNABORTED, -11017},  {ECONNRESET, -11019},
    {ENOBUFS, -11062},       {EISCONN, -11036},       {ENOTCONN, -11081},
    {ESHUTDOWN, -11103},     {ETIMEDOUT, -11110},     {ECONNREFUSED, -11018},
    {EHOSTDOWN, -11028},     {EHOSTUNREACH, -11029},
};

constexpr ErrorRow kResolverRows[] = {
    {EAI_NONAME, -11417},
    {EAI_AGAIN, -11418},
    {EAI_FAIL, -11419},
    {EAI_NODATA, -11420},
};

// A linear search in which the first match wins; N is deduced from the table, so adding a row
// needs no other change. EBADF gives -11421, and a value without a row gives kSystemErrorOther.
template <size_t N>
int lookUp(const ErrorRow (&rows)[N], int error) {
  for (const ErrorRow& row : rows)
    if (row.error == error) return row.code;
  return kSystemErrorOther;
}

}  // namespace

// Call this right after the failing call, since a later library call may overwrite errno.
int systemErrorCode() { return systemErrorCodeOf(errno); }
int systemErrorCodeOf(int error) { return error == 0 ? kSystemErrorOther : lookUp(kErrnoRows, error); }
// Takes the result of the resolver call itself, not errno.
int resolverErrorCode(int result) { return lookUp(kResolverRows, result); }

}  // namespace brisk::fw::util
