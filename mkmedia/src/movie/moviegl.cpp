/*
 * Keeps one process-wide copy of the host's GL function table and hands it out only while all
 * eight functions are present.
 */
#include "mkmedia/src/movie/moviegl.h"

namespace mk::movie {

namespace {
MovieGlFunctions gTable{};
bool gHasTable = false;
}  // namespace

void setMovieGlFunctions(const MovieGlFunctions* functions) {
  // One null entry discards the whole table, so users need no per-function checks.
  gHasTable = functions && functions->genTextures && functions->deleteTextures && functions->bindTexture &&
              functions->pixelStorei && functions->texImage2D && functions->texSubImage2D &&
              functions->texParameteri && functions->flush;
  gTable = gHasTable ? *functions : MovieGlFunctions{};
}

const MovieGlFunctions* movieGlFunctions() { return gHasTable ? &gTable : nullptr; }

}  // namespace mk::movie
