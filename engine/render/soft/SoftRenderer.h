// The software compositor: draws the director's draw list on the CPU with pixman into a 32-bit
// target (the window's surface, or a buffer of its own), for machines without a GPU. It draws
// what the GL ES renderer draws: quads with affine transforms and bilinear filtering,
// premultiplied OVER and ADD, per-item colour (opacity as a mask, tints through a cached tinted
// copy of the texture), triangle runs (streaks: one colour per triangle, the average of its
// corners), and nested clips as pixel regions built from the stencil's shape and alpha
// threshold. Each frame repaints only the damaged rectangles (render/Damage.h), clipped, and
// nothing when nothing visible changed; lastDamage() says what to present.
//
// Textures are converted on first use into pixman's native layout, in the decoded buffer the
// texture hands over (the renderer's copy is the only one, and no second buffer is made); the
// renderer holds each texture it converted and frees its copy once nothing else holds the
// texture. A tint keeps a tinted copy per colour (at most 8 per texture). Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"
#include "render/FrameRenderer.h"

union pixman_image;
struct pixman_triangle;

namespace stage {

class Texture;

class SoftRenderer : public FrameRenderer {
public:
    SoftRenderer();
    ~SoftRenderer() override;
    SoftRenderer(const SoftRenderer&) = delete;
    SoftRenderer& operator=(const SoftRenderer&) = delete;

    const char* name() const override { return "software"; }

    // The target: 32-bit pixels with red in bits 16-23, green 8-15, blue 0-7 (the top byte is
    // not read), rows top down, `stride` bytes apart. The caller keeps it alive; a new target
    // is drawn whole at the next frame. Null detaches.
    void setTarget(uint32_t* pixels, int width, int height, int stride);
    // A target buffer of the renderer's own (tests, benchmarks, a window surface of another
    // layout that the caller converts).
    void useOwnTarget(int width, int height);
    const uint32_t* targetPixels() const { return pixels_; }
    int targetStride() const { return stride_; }

    void render(const DrawList& list) override;
    std::vector<uint8_t> readPixels(int& width, int& height) const override;

    // Frees the copies of textures that only the renderer still holds (render() does it now
    // and then).
    void collectTextures() override;

private:
    size_t heldTextures() const override { return textures_.size(); }
    struct Image;
    struct Entry;
    Entry* entryFor(Texture* t);
    pixman_image* tinted(Texture* t, Entry& e, uint32_t rgb);
    struct Px {
        float x, y;
    };
    struct Paint;
    void drawItem(const DrawList& list, const DrawItem& item, Paint& paint);
    void drawParallelogram(Paint& paint, Texture* tex, bool additive, const Px p[3], const Px t[3],
                           Color4B colour, bool axisAligned);
    void drawTriangle(Paint& paint, Texture* tex, bool additive, const Px p[3], const Px t[3],
                      Color4B colour);
    void drawMasked(Paint& paint, Texture* tex, bool additive, const Px p[3], const Px t[3],
                    Color4B colour, const PixelRect& box, const pixman_triangle* tris, int n);
    pixman_image* solid(Color4B c);
    pixman_image* sourceFor(Paint& paint, Texture* tex, Color4B colour, const Px p[3],
                            const Px t[3], uint8_t& maskAlpha);

    pixman_image* target_ = nullptr;
    uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<uint32_t> own_;
    std::unordered_map<Texture*, std::unique_ptr<Entry>> textures_;
    uint64_t useClock_ = 0;
    std::unordered_map<uint32_t, pixman_image*> solids_;
    std::vector<uint8_t> maskBits_;  // the coverage mask of the shape being drawn
};

}  // namespace stage
