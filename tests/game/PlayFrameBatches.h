// The draw calls of a frame's draw list as the GL renderer issues them: one per batch of
// triangles, one per clip's end and one more for an inverted clip's start. Shared by the
// play-frame test and benchmark (no test framework here).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "assets/Texture.h"
#include "render/DrawList.h"

namespace playframe {

struct Batches {
    uint32_t drawCalls = 0;
    std::set<const stage::Texture*> textures;
    std::string listing;  // one line per draw call: its texture, "(colour)" or "(clip pass)"
};

inline Batches batchesOf(const stage::DrawList& list) {
    using Kind = stage::DrawCommand::Kind;
    Batches b;
    for (const stage::DrawCommand& c : list.commands) {
        if (c.kind == Kind::Triangles && c.count > 0) {
            ++b.drawCalls;
            if (c.texture) b.textures.insert(c.texture);
            b.listing += (c.texture ? c.texture->path() : std::string("(colour)")) + "\n";
        } else if (c.kind == Kind::ClipEnd || (c.kind == Kind::ClipBegin && c.inverted)) {
            ++b.drawCalls;
            b.listing += "(clip pass)\n";
        }
    }
    return b;
}

// Keeps the last frame's draw list.
class KeepingRenderer : public stage::Renderer {
public:
    void render(const stage::DrawList& l) override { last = l; }
    stage::DrawList last;
};

}  // namespace playframe
