#include "gui/core/guifontstream.h"

#include FT_SYSTEM_H

#include <cstring>

#include "gui/core/guifile.h"

namespace mk::gui {
namespace {

GuiFile* fileOf(FT_Stream stream) { return static_cast<GuiFile*>(stream->descriptor.pointer); }

unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* destination, unsigned long count) {
  // A count of 0 is a seek: non-zero answers that it lies beyond the end.
  if (count == 0 && offset > stream->size) return 1;
  GuiFile* file = fileOf(stream);
  if (int64_t(offset) != GuiFileTell(file)) GuiFileSeek(file, int32_t(offset), 0);
  return static_cast<unsigned long>(GuiFileRead(destination, 1, int64_t(count), file));
}

void closeStream(FT_Stream stream) {
  GuiFileClose(fileOf(stream));
  stream->descriptor.pointer = nullptr;
  stream->size = 0;
  stream->base = nullptr;
}

// The stream record of guiOpenFace, freed by its own close.
void closeAndFreeStream(FT_Stream stream) {
  closeStream(stream);
  delete stream;
}

}  // namespace

FT_Error guiFileStreamOpen(FT_Stream stream, const char* path) {
  if (stream == nullptr) return FT_Err_Invalid_Stream_Handle;
  GuiFile* file = GuiFileOpen(path);
  if (file == nullptr) return FT_Err_Cannot_Open_Resource;
  GuiFileSeek(file, 0, 2);
  const int32_t size = GuiFileTell(file);
  if (size <= 0) {
    GuiFileClose(file);
    return FT_Err_Cannot_Open_Stream;
  }
  GuiFileSeek(file, 0, 0);
  stream->descriptor.pointer = file;
  stream->pathname.pointer = nullptr;
  stream->size = static_cast<unsigned long>(size);
  stream->pos = 0;
  stream->base = nullptr;
  stream->read = readStream;
  stream->close = closeStream;
  return FT_Err_Ok;
}

FT_Error guiOpenFace(FT_Library library, const char* path, FT_Long faceIndex, FT_Face* face) {
  // Refused before the stream exists: FreeType frees a stream only once it has taken it.
  if (library == nullptr) return FT_Err_Invalid_Library_Handle;
  if (face == nullptr) return FT_Err_Invalid_Argument;
  auto* stream = new FT_StreamRec;
  std::memset(stream, 0, sizeof *stream);
  const FT_Error opened = guiFileStreamOpen(stream, path);
  if (opened != FT_Err_Ok) {
    delete stream;
    return opened;
  }
  stream->close = closeAndFreeStream;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  return FT_Open_Face(library, &args, faceIndex, face);
}

}  // namespace mk::gui
