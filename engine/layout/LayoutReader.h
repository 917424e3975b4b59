// The layout reader: builds a node tree from a layout file (our JSON format, described in
// docs/layout-format.md), binds its members and button handlers, and gives it an animation
// manager holding its named sequences.
//
// A load runs in two phases. First the whole file is read and checked while the tree is
// built: the first fault (missing file, not JSON, a node without "class", an unknown class, a
// wrong value type, an unknown key, a track addressing an unknown node, a bad keyframe) is
// logged with the file name and the JSON pointer of the fault, and the load returns null
// without having bound anything. A picture, font or particle definition that cannot be found
// is only a warning: its node stays, empty. Then, for a layout without faults, members are bound
// and handlers resolved (LayoutDelegates.h), the "autoPlay" sequence starts, and the custom-class
// nodes and the owner hear layoutLoaded.
//
// Game thread only; everything happens before load returns.
#pragma once

#include <string>

#include "layout/AnimationManager.h"
#include "layout/LayoutDelegates.h"
#include "layout/NodeLoaderLibrary.h"

namespace stage {

class Node;
class Ref;

class LayoutReader {
public:
    // Reads `file` (a name resolved through the search paths) and returns the autoreleased root
    // (the caller adds it to a parent), or null on a fault. `owner` (may be null) is the
    // binding target of nodes marked "memberTarget": "owner" and of sequence call-backs.
    // Records {"kind":"layout","file":file} in the trace before reading.
    static Node* load(const std::string& file, Ref* owner, NodeLoaderLibrary& library);
    // The same from layout text in memory; `file` only names it in log lines. No trace entry.
    static Node* loadFromText(const std::string& text, const std::string& file, Ref* owner,
                              NodeLoaderLibrary& library);
};

}  // namespace stage
