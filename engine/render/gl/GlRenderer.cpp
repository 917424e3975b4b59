#include "render/gl/GlRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "assets/Texture.h"
#include "assets/TextureCache.h"
#include "base/Log.h"

namespace stage {

namespace {

constexpr GLuint kPos = 0, kUv = 1, kColor = 2;
// How often (in frames) textures that only the renderer still holds are freed.
constexpr uint64_t kCollectEvery = 120;

const char* kVertexShader = R"(#version 100
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec4 u_xform;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos * u_xform.xy + u_xform.zw, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(#version 100
precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_tex, v_uv) * v_color;
}
)";

// The stencil pass: only the shape's coverage counts, so fragments at or below the threshold
// are dropped; colour writes are masked off meanwhile.
const char* kStencilFragmentShader = R"(#version 100
precision mediump float;
uniform sampler2D u_tex;
uniform float u_alphaRef;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec4 c = texture2D(u_tex, v_uv) * v_color;
    if (c.a <= u_alphaRef) discard;
    gl_FragColor = c;
}
)";

GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        STAGE_LOGE("gl: shader does not compile: %s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs) {
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, kPos, "a_pos");
    glBindAttribLocation(p, kUv, "a_uv");
    glBindAttribLocation(p, kColor, "a_color");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        STAGE_LOGE("gl: program does not link: %s", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint makeTexture(int w, int h, const uint8_t* rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Clamp and no mipmaps: the only choice GL ES 2 allows for textures of any size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
}

}  // namespace

std::string GlRenderer::describeContext() {
    auto str = [](GLenum what) {
        const GLubyte* s = glGetString(what);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + ", " + str(GL_RENDERER);
}

GlRenderer::GlRenderer() {
    program_ = link(kVertexShader, kFragmentShader);
    stencilProgram_ = link(kVertexShader, kStencilFragmentShader);
    if (program_) {
        xformLoc_ = glGetUniformLocation(program_, "u_xform");
        texLoc_ = glGetUniformLocation(program_, "u_tex");
    }
    if (stencilProgram_) {
        stencilXformLoc_ = glGetUniformLocation(stencilProgram_, "u_xform");
        stencilTexLoc_ = glGetUniformLocation(stencilProgram_, "u_tex");
        alphaRefLoc_ = glGetUniformLocation(stencilProgram_, "u_alphaRef");
    }
    glGenBuffers(1, &vbo_);
    // Two triangles over the whole clip space, for stencil fills and resets.
    const DrawVertex full[6] = {{-1, -1, 0, 0, {}}, {1, -1, 0, 0, {}}, {-1, 1, 0, 0, {}},
                                {-1, 1, 0, 0, {}},  {1, -1, 0, 0, {}}, {1, 1, 0, 0, {}}};
    glGenBuffers(1, &fullScreenVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, fullScreenVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof full, full, GL_STATIC_DRAW);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = makeTexture(1, 1, white);
    if (!ok()) STAGE_LOGE("gl: the renderer is unusable; frames stay blank");
    // Uploaded textures answer from their summary; one not drawn yet from its own pixels.
    damage_.setAlphaQuery(
        [this](Texture* t, int x0, int y0, int x1, int y1, std::vector<uint8_t>& alpha) {
            auto found = held_.find(t);
            if (found != held_.end() && found->second.handle == t->gpuHandle)
                return found->second.opacity.alpha(x0, y0, x1, y1, alpha);
            return DamageTracker::textureAlpha(t, x0, y0, x1, y1, alpha);
        });
}

GlRenderer::~GlRenderer() {
    if (white_ == 0 && vbo_ == 0) return;  // abandoned with its context: nothing is left to free
    for (auto& [t, h] : held_) {
        glDeleteTextures(1, &h.handle);
        if (t->gpuHandle == h.handle) t->gpuHandle = 0;
    }
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &fullScreenVbo_);
    if (program_) glDeleteProgram(program_);
    if (stencilProgram_) glDeleteProgram(stencilProgram_);
}

uint32_t GlRenderer::textureFor(Texture* t) {
    if (!t) return white_;
    if (t->gpuHandle) return t->gpuHandle;
    if (t->data().rgba.empty() && !t->path().empty()) TextureCache::reloadPixels(*t);
    const TextureData& d = t->data();
    GLuint handle;
    OpacityMap opacity;
    if (d.width > 0 && d.height > 0 && d.rgba.size() == size_t(d.width) * size_t(d.height) * 4) {
        handle = makeTexture(d.width, d.height, d.rgba.data());
        opacity = OpacityMap(d.width, d.height, d.rgba.data());
        t->dropPixels();
    } else {
        // No pixels to be had: drawn as nothing rather than as a white block.
        STAGE_LOGW("gl: texture %s has no pixels", t->path().c_str());
        const uint8_t clear[4] = {0, 0, 0, 0};
        handle = makeTexture(1, 1, clear);
    }
    t->gpuHandle = handle;
    auto [at, fresh] = held_.try_emplace(t);
    if (!fresh) glDeleteTextures(1, &at->second.handle);  // the texture forgot it
    at->second = Held{RefPtr<Texture>(t), handle, std::move(opacity)};
    ++stats_.uploads;
    return handle;
}

void GlRenderer::collectTextures() {
    for (auto it = held_.begin(); it != held_.end();) {
        Held& h = it->second;
        if (h.texture->referenceCount() != 1) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &h.handle);
        h.texture->gpuHandle = 0;
        it = held_.erase(it);
    }
}

void GlRenderer::abandonContext() {
    for (auto& [t, h] : held_)
        if (t->gpuHandle == h.handle) t->gpuHandle = 0;
    held_.clear();
    program_ = stencilProgram_ = 0;
    vbo_ = fullScreenVbo_ = white_ = 0;
    current_ = 0;
    stats_.liveTextures = 0;
}

void GlRenderer::bindProgram(uint32_t program) {
    if (current_ == program) return;
    current_ = program;
    glUseProgram(program);
}

void GlRenderer::setBlend(BlendMode b) {
    if (blend_ == int(b)) return;
    blend_ = int(b);
    if (b == BlendMode::Additive)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void GlRenderer::drawRange(uint32_t first, uint32_t count) {
    glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
    ++stats_.drawCalls;
}

static void bindVertexLayout(GLuint vbo) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = sizeof(DrawVertex);
    glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, x)));
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, u)));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(DrawVertex, color)));
}

void GlRenderer::drawFullScreen() {
    // Clip space directly; the scissor still keeps it inside the design area.
    bindProgram(stencilProgram_);
    glUniform4f(stencilXformLoc_, 1, 1, 0, 0);
    glUniform1f(alphaRefLoc_, -1);
    glBindTexture(GL_TEXTURE_2D, white_);
    bindVertexLayout(fullScreenVbo_);
    drawRange(0, 6);
    glUniform4fv(stencilXformLoc_, 1, xform_);
    bindVertexLayout(vbo_);
}

void GlRenderer::beginClip(const DrawCommand& c) {
    const int d = ++clipDepth_;
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (c.inverted) {
        // Everything inside the enclosing clip goes up a level, then the shape comes back down.
        glStencilFunc(GL_EQUAL, d - 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        drawFullScreen();
        glStencilFunc(GL_EQUAL, d, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    } else {
        glStencilFunc(GL_EQUAL, d - 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    bindProgram(stencilProgram_);
    // A threshold of 1 or more means no alpha test: the shape's whole geometry clips.
    glUniform1f(alphaRefLoc_, c.alphaThreshold >= 1.0f ? -1.0f : c.alphaThreshold);
}

void GlRenderer::applyClip() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void GlRenderer::endClip() {
    if (clipDepth_ == 0) return;
    // Back to the enclosing level wherever this one was set.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawFullScreen();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    --clipDepth_;
    if (clipDepth_ == 0) {
        glDisable(GL_STENCIL_TEST);
    } else {
        glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

void GlRenderer::render(const DrawList& list) {
    ++stats_.frames;
    stats_.drawCalls = 0;
    stats_.uploads = 0;
    stats_.vertices = uint32_t(list.vertices.size());
    const GlViewport& vp = viewport_;
    const int W = vp.drawableWidth, H = vp.drawableHeight;
    // The back buffer is not kept between swaps: a changed frame is drawn whole.
    changed_ = !damage_.update(list, vp).empty() || !skipUnchanged_;
    stats_.paintedPixels = changed_ ? int64_t(W) * int64_t(H) : 0;
    if (!changed_) {
        ++stats_.unchanged;
        if (stats_.frames % kCollectEvery == 0) collectTextures();
        stats_.liveTextures = held_.size();
        return;
    }
    if (W <= 0 || H <= 0) return;

    glViewport(0, 0, W, H);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xff);
    glClearColor(clear_.r, clear_.g, clear_.b, clear_.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!ok()) return;

    const Vec2 top = vp.toPixel({vp.design.width, vp.design.height});
    const int x0 = std::clamp(int(std::lround(vp.origin.x)), 0, W);
    const int y0 = std::clamp(int(std::lround(vp.origin.y)), 0, H);
    const int x1 = std::clamp(int(std::lround(top.x)), 0, W);
    const int y1 = std::clamp(int(std::lround(top.y)), 0, H);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));

    glEnable(GL_BLEND);
    blend_ = -1;
    setBlend(BlendMode::Normal);
    current_ = 0;
    clipDepth_ = 0;

    // Design units to clip space: pixel = origin + p * scale, clip = pixel * 2 / size - 1.
    const float sx = 2 * vp.scale / float(W), sy = 2 * vp.scale / float(H);
    const float ox = 2 * vp.origin.x / float(W) - 1, oy = 2 * vp.origin.y / float(H) - 1;
    xform_[0] = sx, xform_[1] = sy, xform_[2] = ox, xform_[3] = oy;
    glUseProgram(stencilProgram_);
    glUniform4fv(stencilXformLoc_, 1, xform_);
    glUniform1i(stencilTexLoc_, 0);
    glUseProgram(program_);
    glUniform4fv(xformLoc_, 1, xform_);
    glUniform1i(texLoc_, 0);
    current_ = program_;
    glActiveTexture(GL_TEXTURE0);

    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Orphaning the store each frame lets the driver keep drawing from last frame's copy.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(DrawVertex)),
                 list.vertices.empty() ? nullptr : list.vertices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kUv);
    glEnableVertexAttribArray(kColor);
    bindVertexLayout(vbo_);

    bool stencilPass = false;
    for (const DrawCommand& c : list.commands) {
        switch (c.kind) {
            case DrawCommand::Kind::Triangles: {
                if (c.count == 0) break;
                glBindTexture(GL_TEXTURE_2D, textureFor(c.texture));
                if (stencilPass) {
                    bindProgram(stencilProgram_);
                } else {
                    bindProgram(program_);
                    setBlend(c.blend);
                }
                drawRange(c.first, c.count);
                break;
            }
            case DrawCommand::Kind::ClipBegin:
                beginClip(c);
                stencilPass = true;
                break;
            case DrawCommand::Kind::ClipApply:
                applyClip();
                stencilPass = false;
                break;
            case DrawCommand::Kind::ClipEnd:
                endClip();
                stencilPass = false;
                break;
        }
    }
    // A list cut short (no ClipEnd) must not leave the stencil test on for the next frame.
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    if (stats_.frames % kCollectEvery == 0) collectTextures();
    stats_.liveTextures = held_.size();
}

std::vector<uint8_t> GlRenderer::readPixels(int& width, int& height) const {
    width = viewport_.drawableWidth;
    height = viewport_.drawableHeight;
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0) return out;
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    out.resize(raw.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + size_t(height - 1 - y) * row, row, out.data() + size_t(y) * row);
    return out;
}

}  // namespace stage
