// The draw calls of a frame's draw list as the GL renderer issues them: one per batch of
// triangles, one per clip's end and one more for an inverted clip's start; and the full board
// both measure. Shared by the play-frame test and benchmark (no test framework here).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "GameHallLayer.h"
#include "SpecialEfficiency.h"
#include "Station.h"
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

// Fills every free station, sevens spinning on a third of them.
inline void fillBoard(GameHallLayer* layer) {
    int n = 0;
    for (auto& w : layer->stations) {
        Station* st = w.get();
        if (!st || st->getStationType()) continue;
        int v = (n++ % 3 == 0) ? 7 : 1 + n % 6;
        stage::Sprite* d = SpecialEfficiency::instance()->createDiceWithShadow(v);
        d->setPosition(st->getPosition());
        d->setTag(v);
        d->setName(BoardModel::keyText(st->getTag()));
        if (v == 7)
            d->runAction(stage::RepeatForever::create(SpecialEfficiency::instance()->shaiziFunc()));
        layer->addChild(d, 55 - st->getTag());
        st->setStationType(true);
    }
}

// Keeps the last frame's draw list.
class KeepingRenderer : public stage::Renderer {
public:
    void render(const stage::DrawList& l) override { last = l; }
    stage::DrawList last;
};

}  // namespace playframe
