/*
 * Fills a packed dictionary in memory by running a lambda against a writer and hands it back as
 * one value. Containers nest by C++ scope: a DictScope or ListScope is opened right after the key
 * it belongs to and lasts until its enclosing brace, so moving a brace changes which container the
 * next key lands in.
 */
#pragma once

// A model's extra data as its scene file holds it: two "Collision" entries among other items, with
// shapes of every kind, an unknown and an empty type, group names as a list and as one text.

#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace gfw::testing {

inline zuPackVar collisionExtraData() {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("author"));
    w.writeString("baker");
    w.writeKey(zuKey("Collision"));
    {
      zuPackWriter::DictScope c(w);
      w.writeKey(zuKey("name"));
      w.writeString("body");
      w.writeKey(zuKey("attach"));
      w.writeString("spine");
      w.writeKey(zuKey("target"));
      w.writeInt(3);   // not text: left empty
      w.writeKey(zuKey("group"));
      {
        zuPackWriter::ListScope l(w);
        w.writeString("player");
        w.writeString("enemy");
      }
      w.writeKey(zuKey("mask"));
      w.writeString("enemy");
      w.writeKey(zuKey("enable"));
      w.writeBool(true);
      w.writeKey(zuKey("shapes"));
      // Shares the braces of the "Collision" dictionary. Being declared after it, the list is
      // destroyed first, so anything written to the entry itself has to come before this line.
      zuPackWriter::ListScope shapes(w);
      {
        zuPackWriter::DictScope s(w);   // no type: a sphere
        w.writeKey(zuKey("size"));
        const float size[1] = {0.5f};
        w.writeFloatArray(size, 1);
      }
      {
        zuPackWriter::DictScope s(w);
        w.writeKey(zuKey("type"));
        w.writeString("box");
        w.writeKey(zuKey("size"));
        const float size[3] = {1, 2, 3};
        w.writeFloatArray(size, 3);
        w.writeKey(zuKey("rotate"));
        const float rotate[3] = {90, 0, 180};
        w.writeFloatArray(rotate, 3);
        w.writeKey(zuKey("offset"));
        const float offset[3] = {0, 1, 0};
        w.writeFloatArray(offset, 3);
      }
      {
        zuPackWriter::DictScope s(w);
        w.writeKey(zuKey("type"));
        w.writeString("torus");
      }
      {
        zuPackWriter::DictScope s(w);
        w.writeKey(zuKey("type"));
        // Carries a type and nothing else, so a reader has to manage without size, rotate and
        // offset.
        w.writeString("capsule");
      }
      {
        zuPackWriter::DictScope s(w);
        w.writeKey(zuKey("type"));
        w.writeString("");
      }
      {
        zuPackWriter::DictScope s(w);
        w.writeKey(zuKey("type"));
        w.writeString("cylinder");
      }
    }
    // Repeats a key the root already holds. A lookup by key yields one value, so reaching both
    // entries takes a walk over the items.
    w.writeKey(zuKey("Collision"));
    {
      zuPackWriter::DictScope c(w);
      w.writeKey(zuKey("name"));
      w.writeString("trigger");
      w.writeKey(zuKey("group"));
      w.writeString("unknown");
      w.writeKey(zuKey("extraData"));
      zuPackWriter::DictScope e(w);
      w.writeKey(zuKey("sound"));
      w.writeString("hit");
    }
  });
}

}  // namespace gfw::testing
