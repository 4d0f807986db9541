#pragma once

// A named attachment point of a model: a node path (or a node name), an offset from that node and
// angles about X, Y and Z in radians, applied X first. Models carry a table of them; actors add their
// own.

#include "zu/foundation/internedstring.h"

struct zuElementID {
  zuInternedString target;
  float offset[3] = {};
  float rotation[3] = {};
};
