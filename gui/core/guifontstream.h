#pragma once

// FreeType faces opened by path through the GUI file layer: the font rasteriser reads every font file
// from the layer's in-memory copies, whichever file access is installed.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace mk::gui {

// Opens the stream for a path: FT_Err_Invalid_Stream_Handle (40) for a null stream,
// FT_Err_Cannot_Open_Resource (1) when the file layer cannot open the file, FT_Err_Cannot_Open_Stream
// (81) for an empty file. On success the stream reads through the layer and closes its file with
// its close callback.
FT_Error guiFileStreamOpen(FT_Stream stream, const char* path);

// FT_Open_Face over a stream from guiFileStreamOpen; the stream is freed when the face is done (or
// when the open fails).
FT_Error guiOpenFace(FT_Library library, const char* path, FT_Long faceIndex, FT_Face* face);

}  // namespace mk::gui
