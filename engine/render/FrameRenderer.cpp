/*
 * Keeps the per-frame statistics for the backends and turns a read-back picture into a PNG file. A
 * backend's render() runs beginFrame() first and endFrame() last; savePng() takes its pixels from
 * the backend's readPixels() and hands them to writePng().
 */
#include "render/FrameRenderer.h"

#include <png.h>

#include "base/Log.h"

namespace stage {

void FrameRenderer::beginFrame(const DrawList& list) {
    ++stats_.frames;
    stats_.drawCalls = 0;
    stats_.uploads = 0;
    stats_.paintedPixels = 0;
    stats_.vertices = uint32_t(list.vertices.size());
}

void FrameRenderer::endFrame() {
    // Frames 120, 240 and so on collect, before the count below, so liveTextures leaves out what
    // was just freed.
    if (stats_.frames % kCollectEvery == 0) collectTextures();
    stats_.liveTextures = heldTextures();
}

bool FrameRenderer::savePng(const std::string& path) const {
    int w = 0, h = 0;
    std::vector<uint8_t> px = readPixels(w, h);
    if (px.empty()) {
        STAGE_LOGE("%s: no frame to save as %s", name(), path.c_str());
        return false;
    }
    // The window's alpha is not part of the picture.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return writePng(path, w, h, px.data());
}

bool FrameRenderer::writePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // The positive stride of width * 4 means that the first row is the top one.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba, width * 4, nullptr)) {
        STAGE_LOGE("render: cannot write %s: %s", path.c_str(), image.message);
        return false;
    }
    return true;
}

}  // namespace stage
