// The sprite-frame cache: named rectangles of sprite-sheet textures, and whole pictures as
// single frames. Game thread only; loading is synchronous (the sheet's texture goes through
// TextureCache::addImage, so a texture preloaded asynchronously is reused).
//
// Sheet format: a property list (XML or binary) whose root dictionary has
//   "texture": the texture's file name, relative to the folder of the sheet;
//   "frames":  a dictionary of frame name -> { "x", "y", "w", "h" }, integers, the frame's
//              rectangle in texture pixels with the origin at the top-left; a trimmed frame
//              also has "offsetX", "offsetY" (where the rectangle sits in the whole picture,
//              origin top-left) and "sourceW", "sourceH" (the whole picture's size).
// A frame whose entry is malformed or reaches outside the texture is logged (sheet and frame)
// and skipped; the sound frames of the sheet are still added.
#pragma once

#include <map>
#include <set>
#include <string>

#include "assets/Texture.h"

namespace stage {

class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();

    // True when the sheet is loaded (now or before; a second call does nothing). False, with a
    // log line, when the sheet is missing, is not a dictionary, lacks "texture" or "frames",
    // or its texture cannot be loaded; such a sheet is not remembered, so a later call retries.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool isSheetLoaded(const std::string& plist) const;

    // Null when no loaded sheet has the name. A later sheet replaces a frame of the same name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    // A picture by its file name, looked up in the search paths' folders as a file would be:
    // a member of an atlas that the picture index names (the atlas sheet is loaded then), a
    // colour frame when the index lists the picture as one colour, else the file as one frame
    // covering its whole texture. Null (logged by the texture cache) when the picture cannot
    // be loaded. Kept per picture.
    //
    // The index is the resource root's pictures.plist, read on first use after removeAll():
    //   "atlased": picture path below the root -> the atlas sheet holding it (a frame of that
    //              name);
    //   "flat":    picture path below the root -> {"w", "h", "r", "g", "b", "a"} (integers,
    //              straight alpha 0..255).
    // Bad entries are logged and left out; without an index every picture is its file.
    SpriteFrame* frameForPicture(const std::string& name);
    // Whether the index lists the picture (atlased or one colour): its own file is never read.
    bool isIndexed(const std::string& name);
    // Forgets a picture loaded from its own file, here and in the texture cache, so its pixels
    // go once the nodes that show it are gone; a later use loads the file again. Pictures of the
    // index and names never loaded are left alone.
    void removePicture(const std::string& name);

    size_t frameCount() const { return frames_.size(); }
    void removeAll();

private:
    void readIndex();
    SpriteFrame* indexedPicture(const std::string& name);
    // The index's path of `name` in the search paths' order, with whether it is a colour
    // frame; null when the index does not list it.
    const std::string* indexEntry(const std::string& name, bool& flat);

    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    bool indexRead_ = false;
    std::map<std::string, std::string> atlased_;           // picture path -> atlas sheet
    std::map<std::string, RefPtr<SpriteFrame>> flat_;      // picture path -> colour frame
    std::map<std::string, RefPtr<SpriteFrame>> pictures_;  // by the texture's full path
    std::set<std::string> sheets_;                         // full paths of loaded sheets
};

}  // namespace stage
