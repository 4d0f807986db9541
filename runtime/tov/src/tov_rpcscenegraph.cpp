// The debug listener's scene-graph queries: nodes, children, the tree, nodes by piece type, piece
// parameters and UI descriptions, and the tree listed to the log. Each holds the frame for its
// whole run and changes nothing.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/tov/src/tov_rpclistener.h"
#include "zu/foundation/log.h"
#include <strings.h>
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/traverser.h"

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuTraverser;

namespace tov {

namespace {

// Answers the tool's questions about the live scene by resolving a path or walking the tree and
// writing what it finds under the key "value", followed by a status. Queries take SceneAccess
// before they touch a node and keep it until the answer is written, because nodes and pieces are
// used through plain pointers. Node queries share one entry format of path, type and parent, where
// a node without a parent has no parent key. Piece queries go through writePieceParameters, which
// filters properties and turns object references into paths, or through writePieceUISpecs.
void writeNodeEntry(zuPackWriter& w, zuNode* node) {
  w.beginDict();
  w.writeKey(zuKey("path"));
  w.writeString(node->path().str());
  w.writeKey(zuKey("type"));
  w.writeString(node->getTypeInfo()->name());
  if (zuNode* parent = node->parent()) {
    w.writeKey(zuKey("parent"));
    w.writeString(parent->path().str());
  }
  w.end();
}

// Writes only the status, so the caller still has to end the dictionary. The path goes in as an
// argument of "%s", so a percent sign in it is not read as a format.
void writeNotFound(zuPackWriter& w, const char* path) { RpcListener::writeStatus(w, RpcListener::NODE_NOT_FOUND, "%s", path); }

// A scene-object reference as the tool reads it: the node's path, "" for another object, null when
// it names nothing live.
void writeReferenceAsPath(zuPackWriter& w, const zuPackVar& reference) {
  zuGrab<zuMatter> object;
  // Zero means success here, and the object is checked as well before it is used. The grab holds
  // the object until its path has been written.
  if (zuMatter::fromPack(reference, &object) != 0 || !object) {
    w.writeNull();
    return;
  }
  // The cast gives null for an object that is not a node, which leads to the empty text.
  zuNode* node = zuMatter::cast<zuNode>(object.get());
  w.writeString(node ? node->path().str() : "");
}

// A list of references: its first element is a reference dictionary.
bool isReferenceList(const zuPackVar& value) {
  // The size check comes first because an empty list has no first element to judge by; such a list
  // is then written as an ordinary value.
  if (!value.isList() || value.size() < 1) return false;
  const zuPackVar first = value.at(0);
  if (!first.isDict()) return false;
  // Without a "type" entry the default is null, which the next line rejects before strcasecmp
  // could see it.
  const char* type = first.find(zuKey("type")).toString(nullptr);
  return type && ::strcasecmp(type, "Matter") == 0;
}

void writeAllNodes(zuPackWriter& w, zuNode* root) {
  // The root is written on its own because the walk covers the nodes below it. It must not be
  // null; the caller checks that.
  writeNodeEntry(w, root);
  zuTraverser walk(root);
  while (zuNode* node = walk.next()) writeNodeEntry(w, node);
}

bool hasPieceOfType(zuNode* node, const zuKey& type) { return node->getPieceByType(type) != nullptr; }

}  // namespace

bool RpcListener::isListedProperty(const zuPropertyDescriptor* d) {
  if (!d) return false;
  const char* name = d->name.str();
  // "class" and "name" pass even when hidden or without a getter, which is why
  // writePieceParameters needs a second way to read a value.
  if (std::strcmp(name, "class") == 0 || std::strcmp(name, "name") == 0) return true;
  return !(d->flags & zu::sg::zuPropertyFlags::HIDDEN) && d->getter != nullptr;
}

void RpcListener::writePieceParameters(zuPackWriter& w, zuPiece* piece) {
  // Own class first: a name that a base class lists again is the derived class's property.
  std::vector<const zuPropertyDescriptor*> listed;
  // Holds the hashes of the names already listed, so that the first descriptor of a name wins.
  std::unordered_set<uint32_t> names;
  piece->forEachProperty([&](const zuPropertyDescriptor* d) {
    // The order of the two tests matters: a name is recorded only if its property is listed. A
    // hidden property in a derived class therefore does not block a visible one of the same name
    // in a base class.
    if (isListedProperty(d) && names.insert(d->name.hash()).second) listed.push_back(d);
  });
  // Parameters of several pieces go into one flat dictionary, so the piece's path is part of the
  // key. Property "speed" of a piece with path P is written as P.speed.
  const std::string prefix = std::string(piece->path().str()) + ".";
  for (const zuPropertyDescriptor* d : listed) {
    // Only "class" and "name" can arrive here without a getter; they are read through the piece's
    // fallback.
    const zuPackVar v = d->getter ? d->getter(piece, d) : piece->getPropertyFallback(zuKey(d->name.str()));
    // Skipped before the key is written, since a key must be followed by its value. The tool sees
    // no entry at all for such a property.
    if (!v.isok() || v.isNull()) continue;
    const std::string key = prefix + d->name.str();
    w.writeKey(zuKey(key.c_str()));
    // A dictionary is always taken for an object reference; one that names nothing live comes out
    // as null and not as its contents.
    if (v.isDict()) {
      writeReferenceAsPath(w, v);
    } else if (isReferenceList(v)) {
      // A list with a single reference is written as the bare path, and longer ones as a list: one
      // node gives "/a", two give ["/a", "/b"]. A reader has to accept both forms.
      if (v.size() < 2) {
        writeReferenceAsPath(w, v.at(0));
      } else {
        w.beginList();
        for (zuPackVar element = v.begin(); element.isok(); ++element) writeReferenceAsPath(w, element);
        w.end();
      }
    } else {
      w.writePackVar(v);
    }
  }
}

void RpcListener::writePieceUISpecs(zuPackWriter& w, zuPiece* piece) {
  w.beginDict();
  w.writeKey(zuKey("path"));
  w.writeString(piece->path().str());
  w.writeKey(zuKey("type"));
  w.writeString(piece->getTypeInfo()->name());
  w.writeKey(zuKey("name"));
  w.writeString(piece->name().str());
  w.writeKey(zuKey("specs"));
  w.beginList();
  // The "specs" list is already open, so a piece without this property still gets an entry with an
  // empty list.
  const zuPackVar specs = piece->getProperty(zuKey("uispecs"));
  if (specs.isList()) {
    for (zuPackVar element = specs.begin(); element.isok(); ++element) {
      // Elements that are not dictionaries are logged and left out, while the rest of the list is
      // still written.
      if (element.isDict()) {
        w.writePackVar(element);
      } else {
        zuLogError("[Not Dict]zu::sg::editor::UISpecToJsonクラスで生成されていないJSONの可能性があります。");
      }
    }
  } else if (specs.isok() && !specs.isNull()) {
    zuLogError("[Not List]zu::sg::editor::UISpecToJsonクラスで生成されていないJSONの可能性があります。");
  }
  w.end();
  w.end();
}

int RpcListener::method_deubg_sceneDump_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  // The listing goes to the debug log alone; the answer carries just true and the status.
  zuLogDebug("=== SceneDump ===========");
  zuTraverser walk(scene.root());
  while (zuNode* node = walk.next()) {
    zuLogDebug("[Node]%s", node->path().str());
    for (zuPiece* piece = node->firstPiece(); piece; piece = piece->next())
      zuLogDebug(" [Piece]%s|[Type:%s]", piece->path().str(), piece->getTypeInfo()->name());
  }
  zuLogDebug("=========================");
  w.writeKey(zuKey("value"));
  w.writeBool(true);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getAllNodes_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  w.writeKey(zuKey("value"));
  w.beginList();
  // Without a root the answer is an empty list with status OK.
  if (zuNode* root = scene.root()) writeAllNodes(w, root);
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getAncestorsByPieceType_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 2) return refuseCount("tov::RpcListener::method_scenegraph_getAncestorsByPieceType_");
  const char* path = p.text(0);
  const zuKey type(p.text(1));
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  // Resolved before "value" is written, so an unknown path is answered with a status and no value.
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeNotFound(w, path);
    w.end();
    return 0;
  }
  w.writeKey(zuKey("value"));
  w.beginList();
  // Starts at the parent, so the node itself is not listed even if it has such a piece, and the
  // nearest ancestor comes first: from /a/b/c, /a/b is tested before /a.
  for (zuNode* up = node->parent(); up; up = up->parent())
    if (hasPieceOfType(up, type)) writeNodeEntry(w, up);
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getChildren_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_scenegraph_getChildren_");
  const char* path = p.text(0);
  // The second parameter is optional; without it only the nearest level is listed.
  const bool recursive = p.boolean(1, false);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeNotFound(w, path);
    w.end();
    return 0;
  }
  w.writeKey(zuKey("value"));
  w.beginList();
  zuTraverser walk(node);
  while (zuNode* child = walk.next()) {
    // A node without a name is no entry of its own: its children stand in its place.
    if (!child->name()) continue;
    writeNodeEntry(w, child);
    // Must follow the child just returned and precede the next step of the walk. Take a node with
    // child A, which has child A1, and a nameless child, which has child B: the plain call lists A
    // and B, the recursive one A, A1 and B.
    if (!recursive) walk.skipChildren();
  }
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getNode_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_scenegraph_getNode_");
  const char* path = p.text(0);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeNotFound(w, path);
    w.end();
    return 0;
  }
  // The value here is the entry itself and not a list of one.
  w.writeKey(zuKey("value"));
  writeNodeEntry(w, node);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getNodesByPieceType_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_scenegraph_getNodesByPieceType_");
  const zuKey type(p.text(0));
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  w.writeKey(zuKey("value"));
  w.beginList();
  if (zuNode* root = scene.root()) {
    // The root is tested separately, as the walk below starts beneath it.
    if (hasPieceOfType(root, type)) writeNodeEntry(w, root);
    zuTraverser walk(root);
    while (zuNode* node = walk.next())
      if (hasPieceOfType(node, type)) writeNodeEntry(w, node);
  }
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getPiecesFromNode_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_scenegraph_getPiecesFromNode_");
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* root = scene.root();
  w.writeKey(zuKey("value"));
  // Opened before the path is resolved, so an unknown single path is answered with an empty
  // dictionary beside NODE_NOT_FOUND.
  w.beginDict();
  // Two call forms: a list of paths gathers the parameters of several nodes and ends with OK even
  // if none is found, while a single path reports a missing node.
  if (p.isList(0)) {
    // Paths that name nothing are passed over.
    for (zuPackVar element = p.at(0).begin(); element.isok(); ++element) {
      const char* path = element.isString() ? element.toString("") : "";
      if (zuNode* node = resolvePath(root, path ? path : ""))
        for (zuPiece* piece = node->firstPiece(); piece; piece = piece->next()) writePieceParameters(w, piece);
    }
    // Closes the value dictionary; the end after the status closes the answer.
    w.end();
    writeStatus(w, OK);
    w.end();
    return 0;
  }
  const char* path = p.text(0);
  zuNode* node = resolvePath(root, path);
  if (node)
    for (zuPiece* piece = node->firstPiece(); piece; piece = piece->next()) writePieceParameters(w, piece);
  w.end();
  // The status waits until the value dictionary is closed, otherwise it would land among the
  // parameters.
  if (node) {
    writeStatus(w, OK);
  } else {
    writeNotFound(w, path);
  }
  w.end();
  return 0;
}

int RpcListener::method_scenegraph_getPieceUISpecs_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseCount("tov::RpcListener::method_scenegraph_getPieceUISpecs_");
  const char* path = p.text(0);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeNotFound(w, path);
    w.end();
    return 0;
  }
  w.writeKey(zuKey("value"));
  w.beginList();
  // Writes one entry per piece in the node's own piece order, including pieces without UI
  // descriptions.
  for (zuPiece* piece = node->firstPiece(); piece; piece = piece->next()) writePieceUISpecs(w, piece);
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

}  // namespace tov
