#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the server content client asks of the application that hosts it: versions, folders, names and
// the server to talk to. The main frame answers.
namespace purchase {

class IPurchaseApplication {
public:
  virtual ~IPurchaseApplication() = default;

  // Texts copied into the caller's buffer of `length` bytes: the text, then zeros to the end of the
  // buffer; a text that does not fit is cut so that the last byte is always a zero.
  virtual void getAppVersion(char* buffer, int length) = 0;
  virtual void getWorkDirectory(char* buffer, int length) = 0;
  virtual void getUserDirectory(char* buffer, int length) = 0;
  virtual void getServerAddress(char* buffer, int length) = 0;

  virtual const char* getProjectShortName() = 0;
  virtual const char* getAppIdentifier() = 0;
  virtual const char* getServerEnvironment() = 0;
  virtual void printLog(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  // The mode of the files the client creates.
  virtual int getFileMode() = 0;
  virtual int getOptionValue() = 0;
  virtual bool isLegacyMode() = 0;
};

// The application's user folder with one trailing '/' or '\' removed; "" without an application.
std::string userFolderOf(IPurchaseApplication* application);
// The mode of created files: the application's, else the client's own.
int fileModeOf(IPurchaseApplication* application);

// Copies a text into a buffer the way the answers above do: zeros after it, a zero in the last byte.
// Nothing is written to a buffer of no bytes.
inline void copyAnswerText(std::string_view text, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  const size_t room = size_t(length) - 1;
  const size_t count = text.size() < room ? text.size() : room;
  for (size_t i = 0; i < count; ++i) buffer[i] = text[i];
  for (size_t i = count; i < size_t(length); ++i) buffer[i] = '\0';
}

}  // namespace purchase
