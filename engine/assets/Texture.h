// A texture: its pixel size and, where pixels are needed (a real renderer), the decoded
// premultiplied RGBA pixels until the renderer uploads them. Headless programs keep sizes only.
// Created and used on the game thread; the decoder thread only fills a TextureData.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"

namespace stage {

struct TextureData {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // premultiplied, rows top to bottom; empty in size-only mode
};

class Texture : public Ref {
public:
    Texture(std::string path, TextureData data) : path_(std::move(path)), data_(std::move(data)) {}
    const std::string& path() const { return path_; }
    int width() const { return data_.width; }
    int height() const { return data_.height; }
    Size size() const { return {float(data_.width), float(data_.height)}; }
    const TextureData& data() const { return data_; }
    // The renderer's handle (0 until uploaded); the renderer frees the pixels after upload.
    uint32_t gpuHandle = 0;
    void dropPixels() {
        data_.rgba.clear();
        data_.rgba.shrink_to_fit();
    }
    // Hands the pixels over (a renderer that converts them in place keeps the one copy).
    std::vector<uint8_t> takePixels() { return std::exchange(data_.rgba, {}); }
    // Pixels decoded again from the file (a renderer whose context was lost uploads anew);
    // refused unless they fit the texture's size.
    bool restorePixels(std::vector<uint8_t> rgba) {
        if (rgba.size() != size_t(data_.width) * size_t(data_.height) * 4) return false;
        data_.rgba = std::move(rgba);
        return true;
    }

private:
    std::string path_;
    TextureData data_;
};

// A rectangle of a texture, in texture pixels (origin top-left, as sheets are drawn). A trimmed
// frame keeps only the part of its picture that is not transparent: `offset` is where that part
// sits in the whole picture (top-left origin) and size() is the whole picture's size, so nodes
// keep the size and anchor they would have with the untrimmed picture.
class SpriteFrame : public Ref {
public:
    SpriteFrame(RefPtr<Texture> texture, Rect rect)
        : texture_(std::move(texture)), rect_(rect), offset_(0, 0), original_(rect.size) {}
    SpriteFrame(RefPtr<Texture> texture, Rect rect, Vec2 offset, Size original)
        : texture_(std::move(texture)), rect_(rect), offset_(offset), original_(original) {}
    // A picture of one colour (straight alpha), drawn as a colour quad without a texture.
    SpriteFrame(Size size, Color4B colour)
        : rect_(Vec2(0, 0), size), offset_(0, 0), original_(size), flat_(true), colour_(colour) {}
    Texture* texture() const { return texture_.get(); }
    bool flat() const { return flat_; }
    const Color4B& colour() const { return colour_; }
    const Rect& rect() const { return rect_; }
    const Vec2& offset() const { return offset_; }
    Size size() const { return original_; }
    bool trimmed() const { return !(offset_ == Vec2(0, 0) && original_ == rect_.size); }

private:
    RefPtr<Texture> texture_;
    Rect rect_;
    Vec2 offset_;
    Size original_;
    bool flat_ = false;
    Color4B colour_;
};

}  // namespace stage
