#pragma once

// The scene dump: the whole scene graph below a root, every node with its pieces and their most
// useful fields, as one pack value (tag "SceneGraph", a list of the root's children). Each object is
// written in full the first time the dump meets it, under an anchor "<Type>_0x<address>", and as an
// alias to that anchor every later time. The instance writes the value to "ws://sgdump.zpk" and as
// YAML to "ws://sgdump.txt" (TOV_RODUVA: the text only, without a byte-order mark).

#include <string>

#include "zu/pack/packvar.h"

class zuPackWriter;
struct tovInstanceData;

namespace zu::sg {
class zuNode;
}

// Writes the document of the tree below `root` (the root itself left out; null gives an empty list).
void tovWriteSceneGraph(zu::sg::zuNode* root, zuPackWriter& writer);

// The text file's bytes for the YAML text of a dump: the byte-order mark (not in TOV_RODUVA), the
// editor modeline line, a blank line, the text and a line feed.
std::string tovSceneDumpText(const std::string& yaml);

// What a dump of the instance's scene does with the document (the build's files, the clipboard and
// the closing line), for a document built elsewhere.
void tovWriteSceneDumpFiles(tovInstanceData* in, const zuPackVar& document);
