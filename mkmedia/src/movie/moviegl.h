#pragma once

#include "mkmedia/moviemanager.h"

namespace mk::movie {

// The GL table the host handed over, or null when it is empty.
const MovieGlFunctions* movieGlFunctions();

}  // namespace mk::movie
