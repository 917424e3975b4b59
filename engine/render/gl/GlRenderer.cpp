/*
 * Draws a draw list with GL ES 2, repainting only the damaged rectangles where the picture
 * survives between frames. render() asks the damage tracker what changed, beginPass() sets the
 * state and uploads the vertices, and paint() replays the commands once per rectangle under a
 * scissor, with clips kept as levels in the stencil buffer. The picture survives in the bound
 * framebuffer or in an offscreen one that copyToBound() copies out; with neither, the frame is
 * drawn whole. Textures are uploaded on first use and held until nothing else refers to them.
 * Drawing needs the GL context to be current.
 */
#include "render/gl/GlRenderer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "assets/Texture.h"
#include "assets/TextureCache.h"
#include "base/Log.h"

namespace stage {

namespace {

// Attribute slots shared by all the programs: link() binds the names to them, so one vertex layout
// stays valid when the program changes.
constexpr GLuint kPos = 0, kUv = 1, kColor = 2;

// u_xform holds a scale in xy and an offset in zw. With (1, 1, 0, 0) positions that are already in
// clip space pass unchanged, which the full-screen passes use.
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

// Untextured commands run through this program too: textureFor() gives them a white texel, so the
// product is the vertex colour alone.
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

// The kept picture copied texel for pixel: coordinates need more than mediump's 10 bits.
const char* kCopyFragmentShader = R"(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_tex;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_tex, v_uv);
}
)";

// Returns 0 after logging when the source does not compile; link() then gives up on the whole
// program.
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
    // Attribute bindings take effect only when the program is linked, so they come before
    // glLinkProgram().
    glBindAttribLocation(p, kPos, "a_pos");
    glBindAttribLocation(p, kUv, "a_uv");
    glBindAttribLocation(p, kColor, "a_color");
    glLinkProgram(p);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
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

// Leaves the new texture bound to the active unit, so a caller has to bind again whatever it wants
// to draw with.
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
        // glGetString() gives null when no context is current, and a std::string must not be built
        // from that.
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
    // Two triangles over the whole clip space, for stencil fills and resets and for copying
    // the kept picture.
    const Color4B w{255, 255, 255, 255};
    // v = 0 lies on the bottom edge (y = -1), where a framebuffer's texture has its first row, so
    // the copy of the kept picture is not flipped.
    const DrawVertex full[6] = {{-1, -1, 0, 0, w}, {1, -1, 1, 0, w}, {-1, 1, 0, 1, w},
                                {-1, 1, 0, 1, w},  {1, -1, 1, 0, w}, {1, 1, 1, 1, w}};
    glGenBuffers(1, &fullScreenVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, fullScreenVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof full, full, GL_STATIC_DRAW);
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = makeTexture(1, 1, white);
    if (!ok()) STAGE_LOGE("gl: the renderer is unusable; frames stay blank");
    // Uploaded textures answer from their summary; one not drawn yet from its own pixels.
    damage_.setAlphaQuery(
        [this](Texture* t, int x0, int y0, int x1, int y1, std::vector<uint8_t>& alpha) {
            // An entry answers only while the texture still carries the handle it was made for.
            // The tracker asks during update(), before paint() uploads anything, so a texture new
            // to the list is still read from its own pixels then.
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
        // The texture outlives this line because the entry holds a reference to it. Its handle is
        // cleared only if it is the one just deleted.
        if (t->gpuHandle == h.handle) t->gpuHandle = 0;
    }
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &fullScreenVbo_);
    releaseOffscreen();
    if (copyProgram_) glDeleteProgram(copyProgram_);
    if (program_) glDeleteProgram(program_);
    if (stencilProgram_) glDeleteProgram(stencilProgram_);
}

// Gives the GL texture to bind for a command, uploading it on first use. The result is not 0 for a
// null texture or for one without pixels, so paint() can bind it unchecked while the context
// works.
uint32_t GlRenderer::textureFor(Texture* t) {
    if (!t) return white_;
    if (t->gpuHandle) return t->gpuHandle;
    // Pixels are dropped after an upload, so a texture whose handle was reset since, as
    // abandonContext() does, has to read them again from its path.
    if (t->data().rgba.empty() && !t->path().empty()) TextureCache::reloadPixels(*t);
    const TextureData& d = t->data();
    GLuint handle;
    OpacityMap opacity;
    // glTexImage2D() reads width * height * 4 bytes whatever the vector holds: a 16 x 8 texture
    // needs exactly 512, and a shorter buffer would be read past its end.
    if (d.width > 0 && d.height > 0 && d.rgba.size() == size_t(d.width) * size_t(d.height) * 4) {
        handle = makeTexture(d.width, d.height, d.rgba.data());
        // Has to come before dropPixels(): from then on this summary is all the damage tracker can
        // ask about the texture's alpha.
        opacity = OpacityMap(d.width, d.height, d.rgba.data());
        t->dropPixels();
    } else {
        // No pixels to be had: drawn as nothing rather than as a white block.
        STAGE_LOGW("gl: texture %s has no pixels", t->path().c_str());
        const uint8_t clear[4] = {0, 0, 0, 0};
        handle = makeTexture(1, 1, clear);
    }
    t->gpuHandle = handle;
    // An entry that is already there comes from an earlier upload whose handle the texture no
    // longer carries. Its GL texture is deleted before the entry is overwritten, or nothing would
    // name it any more.
    auto [at, fresh] = held_.try_emplace(t);
    if (!fresh) glDeleteTextures(1, &at->second.handle);  // the texture forgot it
    at->second = Held{RefPtr<Texture>(t), handle, std::move(opacity)};
    ++stats_.uploads;
    return handle;
}

void GlRenderer::collectTextures() {
    for (auto it = held_.begin(); it != held_.end();) {
        Held& h = it->second;
        // A count of 1 is the reference in held_ itself: nobody else can draw this texture again.
        if (h.texture->referenceCount() != 1) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &h.handle);
        // Comes before erase(), which ends h and gives up the last reference to the texture.
        h.texture->gpuHandle = 0;
        it = held_.erase(it);
    }
}

// For a context that is already gone: its objects went with it, so the handles are forgotten
// without any glDelete call. Clearing the textures' handles lets a later renderer upload them
// again, and zeroing white_ and vbo_ makes the destructor return at once.
void GlRenderer::abandonContext() {
    for (auto& [t, h] : held_)
        if (t->gpuHandle == h.handle) t->gpuHandle = 0;
    held_.clear();
    program_ = stencilProgram_ = copyProgram_ = 0;
    vbo_ = fullScreenVbo_ = white_ = 0;
    offscreenFbo_ = offscreenColour_ = offscreenStencil_ = 0;
    offscreenWidth_ = offscreenHeight_ = 0;
    current_ = 0;
    stats_.liveTextures = 0;
}

// Skips the GL call when the program is already in use. Code that calls glUseProgram() directly
// must set current_ to match, as beginPass() and ensureOffscreen() do, or a needed switch would be
// skipped.
void GlRenderer::bindProgram(uint32_t program) {
    if (current_ == program) return;
    current_ = program;
    glUseProgram(program);
}

void GlRenderer::setBlend(BlendMode b) {
    if (blend_ == int(b)) return;
    blend_ = int(b);
    // Colours are premultiplied, so the source factor is GL_ONE in both modes. Red 0.5 with alpha
    // 0.5 over red 0.2 gives 0.5 + 0.2 * 0.5 = 0.6 when normal and 0.7 when additive.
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
    // glVertexAttribPointer() records the buffer bound at the time of the call, so the binding
    // must come first. Binding another buffer later does not redirect the attributes by itself.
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
    // The identity transform suits the clip-space corners, and the reference of -1 is below any
    // alpha, so no fragment is discarded and the stencil operation set by the caller reaches every
    // pixel in the scissor.
    glUniform4f(stencilXformLoc_, 1, 1, 0, 0);
    glUniform1f(alphaRefLoc_, -1);
    glBindTexture(GL_TEXTURE_2D, white_);
    bindVertexLayout(fullScreenVbo_);
    drawRange(0, 6);
    // Puts back the transform and the vertex buffer that the following draws rely on. The program,
    // its alpha reference and the bound texture stay changed: beginClip() sets its threshold
    // afterwards, and paint() binds program and texture for each draw.
    glUniform4fv(stencilXformLoc_, 1, xform_);
    bindVertexLayout(vbo_);
}

// Opens a clip one level deeper. A pixel inside all the open clips holds the current depth in the
// stencil buffer, and a lower value marks where some clip shuts it out. The triangles drawn from
// here to applyClip() change only the stencil.
void GlRenderer::beginClip(const DrawCommand& c) {
    const int d = ++clipDepth_;
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (c.inverted) {
        // Everything inside the enclosing clip goes up a level, then the shape comes back down.
        glStencilFunc(GL_EQUAL, d - 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        drawFullScreen();
        // With an outer clip at level 1 and d = 2, the fill has raised the 1s to 2 and the shape
        // now takes its own pixels back to 1, so content passes only outside it. Where triangles
        // of the shape overlap, the second one finds 1, not 2, and takes nothing more away.
        glStencilFunc(GL_EQUAL, d, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    } else {
        // The shape raises only pixels that the enclosing clip lets through. Where its triangles
        // overlap, the first one has already made the value d, so the test fails for the second
        // and the pixel is counted once.
        glStencilFunc(GL_EQUAL, d - 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    bindProgram(stencilProgram_);
    // A threshold of 1 or more means no alpha test: the shape's whole geometry clips.
    glUniform1f(alphaRefLoc_, c.alphaThreshold >= 1.0f ? -1.0f : c.alphaThreshold);
}

void GlRenderer::applyClip() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Content shows only where the value equals the full depth, and keeping the stencil unchanged
    // leaves the level intact for endClip() to undo.
    glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void GlRenderer::endClip() {
    // An end without a matching begin is ignored, so the depth cannot go below 0.
    if (clipDepth_ == 0) return;
    // Back to the enclosing level wherever this one was set.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // At depth 2 the 2s become 1 while the 1s and 0s fail the test and stay. That restores the
    // values from before beginClip(), so a clip that follows at the same level starts from the
    // right ones.
    glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawFullScreen();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    --clipDepth_;
    if (clipDepth_ == 0) {
        glDisable(GL_STENCIL_TEST);
    } else {
        // Still inside an outer clip: what follows is its content and is tested against its level
        // again.
        glStencilFunc(GL_EQUAL, clipDepth_, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

// Makes sure there is an offscreen framebuffer of this size and returns whether there is. New
// storage has undefined contents, so render() must paint it whole. A failure is remembered, which
// spares each later frame the attempt, and the caller's framebuffer is bound again on return.
bool GlRenderer::ensureOffscreen(int width, int height) {
    if (!offscreenAllowed_ || offscreenFailed_) return false;
    if (offscreenFbo_ && offscreenWidth_ == width && offscreenHeight_ == height) return true;
    if (!copyProgram_) {
        // Made on first need: a window whose back buffer keeps the picture never copies.
        copyProgram_ = link(kVertexShader, kCopyFragmentShader);
        if (!copyProgram_) {
            offscreenFailed_ = true;
            return false;
        }
        copyTexLoc_ = glGetUniformLocation(copyProgram_, "u_tex");
        // A uniform belongs to its program and keeps its value, so the identity transform is set
        // once here. The direct glUseProgram() calls bypass bindProgram(), hence the reset of
        // current_.
        glUseProgram(copyProgram_);
        glUniform4f(glGetUniformLocation(copyProgram_, "u_xform"), 1, 1, 0, 0);
        glUseProgram(0);
        current_ = 0;
    }
    releaseOffscreen();
    GLint bound = 0;
    // The caller's framebuffer need not be 0, so its name is read and put back instead of assumed.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGenTextures(1, &offscreenColour_);
    glBindTexture(GL_TEXTURE_2D, offscreenColour_);
    // Copied texel for pixel: no filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &offscreenFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreenFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreenColour_,
                           0);
    glGenRenderbuffers(1, &offscreenStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, offscreenStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              offscreenStencil_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    if (status != GL_FRAMEBUFFER_COMPLETE && ext &&
        std::strstr(reinterpret_cast<const char*>(ext), "GL_OES_packed_depth_stencil")) {
        // Some GPUs take stencil only packed with depth.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        // The renderbuffer is already the stencil attachment; with its packed storage it becomes
        // the depth attachment as well, and the status is asked again.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  offscreenStencil_);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        STAGE_LOGW(
            "gl: no framebuffer of %dx%d to keep frames in (status 0x%x); every frame is "
            "drawn whole",
            width, height, unsigned(status));
        // Deletes the pieces made so far, which also resets the size, so the incomplete
        // framebuffer cannot be taken for a kept picture.
        releaseOffscreen();
        offscreenFailed_ = true;
        return false;
    }
    // Recorded only once the framebuffer is complete: a matching size at the top of this method
    // then means that it can be used.
    offscreenWidth_ = width;
    offscreenHeight_ = height;
    return true;
}

// Zeroes each name after deleting it, so repeated calls do nothing more.
void GlRenderer::releaseOffscreen() {
    if (offscreenFbo_) glDeleteFramebuffers(1, &offscreenFbo_);
    if (offscreenStencil_) glDeleteRenderbuffers(1, &offscreenStencil_);
    if (offscreenColour_) glDeleteTextures(1, &offscreenColour_);
    offscreenFbo_ = offscreenStencil_ = offscreenColour_ = 0;
    offscreenWidth_ = offscreenHeight_ = 0;
}

void GlRenderer::setBoundKeepsPicture(bool on) {
    // The frames so far may have gone to the other target, so the one used from now on can hold an
    // old picture. Invalidating makes the next frame repaint all of it.
    boundKeeps_ = on;
    if (on) releaseOffscreen();
    damage_.invalidate();
}

void GlRenderer::setOffscreenAllowed(bool on) {
    offscreenAllowed_ = on;
    // Without the offscreen picture render() falls back to drawing whole frames, unless the bound
    // framebuffer keeps its contents.
    if (!on) releaseOffscreen();
    damage_.invalidate();
}

// The state every pass of a frame starts from, and the frame's vertices.
void GlRenderer::beginPass(const DrawList& list) {
    const Viewport& vp = viewport_;
    const int W = vp.drawableWidth, H = vp.drawableHeight;
    glViewport(0, 0, W, H);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    // glClear() obeys the colour and stencil write masks, so both must be open before paint()
    // clears.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xff);
    glClearColor(clear_.r, clear_.g, clear_.b, clear_.a);
    glClearStencil(0);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // No blend mode has this value, so the next setBlend() reaches GL whatever the last frame left
    // behind.
    blend_ = -1;
    setBlend(BlendMode::Normal);

    // Design units to clip space: pixel = origin + p * scale, clip = pixel * 2 / size - 1.
    const float sx = 2 * vp.scale / float(W), sy = 2 * vp.scale / float(H);
    // With a width of 800, scale 2 and origin.x 100, sx is 0.005 and ox is -0.75: design x = 350
    // is pixel 800 and lands on 350 * 0.005 - 0.75 = 1, the right edge.
    const float ox = 2 * vp.origin.x / float(W) - 1, oy = 2 * vp.origin.y / float(H) - 1;
    xform_[0] = sx, xform_[1] = sy, xform_[2] = ox, xform_[3] = oy;
    // glUniform calls act on the program in use, so each program is made current in turn. Both
    // need the same transform, or a clip's shape would not line up with its content.
    glUseProgram(stencilProgram_);
    glUniform4fv(stencilXformLoc_, 1, xform_);
    glUniform1i(stencilTexLoc_, 0);
    glUseProgram(program_);
    glUniform4fv(xformLoc_, 1, xform_);
    glUniform1i(texLoc_, 0);
    current_ = program_;
    glActiveTexture(GL_TEXTURE0);

    // All the vertices go up once per pass; each damaged rectangle then draws its ranges from this
    // buffer.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Orphaning the store each frame lets the driver keep drawing from last frame's copy.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(DrawVertex)),
                 list.vertices.empty() ? nullptr : list.vertices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kUv);
    glEnableVertexAttribArray(kColor);
    bindVertexLayout(vbo_);
}

// Clears `rect` (target pixels, rows from the top) and draws into it what of the list touches
// it: of each command, the vertices from its first item that does to its last.
void GlRenderer::paint(const DrawList& list, const PixelRect& rect) {
    const int H = viewport_.drawableHeight;
    const PixelRect inside = rect.intersect(DamageTracker::scissorOf(viewport_));
    // GL counts rows from the bottom: with H = 600, rows 100 to 150 from the top become a scissor
    // at y = 450 with height 50.
    glScissor(rect.x0, H - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
    // Uses the whole rectangle, so damaged letterbox bars get the clear colour too. The stencil
    // goes back to 0, the level that the first clip tests for.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (inside.empty()) return;
    // Everything else stays inside the design area.
    glScissor(inside.x0, H - inside.y1, inside.x1 - inside.x0, inside.y1 - inside.y0);
    clipDepth_ = 0;
    bool stencilPass = false;
    const std::vector<DrawItem>& items = damage_.items();
    size_t k = 0;
    for (uint32_t ci = 0; ci < list.commands.size(); ++ci) {
        const DrawCommand& c = list.commands[ci];
        switch (c.kind) {
            case DrawCommand::Kind::Triangles: {
                uint32_t lo = UINT32_MAX, hi = 0;
                // k only moves forward across commands, so this relies on items standing in
                // command order. It also steps over the items of clip markers passed since the
                // last triangles.
                for (; k < items.size() && items[k].command <= ci; ++k) {
                    const DrawItem& it = items[k];
                    if (it.command != ci || it.kind != DrawItem::Kind::Draw) continue;
                    // A culled item is hidden by a later opaque quad and can be left out, but a
                    // clip's shape must still be drawn because it decides what its content shows.
                    if ((it.culled && !it.stencil) || !it.bounds.intersects(inside)) continue;
                    lo = std::min(lo, it.first);
                    hi = std::max(hi, it.first + it.count);
                }
                // No item touches the rectangle: lo is still UINT32_MAX and hi 0. Leaving here
                // also puts off the upload of a texture that is not needed yet.
                if (lo >= hi) break;
                glBindTexture(GL_TEXTURE_2D, textureFor(c.texture));
                if (stencilPass) {
                    bindProgram(stencilProgram_);
                } else {
                    bindProgram(program_);
                    setBlend(c.blend);
                }
                // One call spans from the first item to the last. If quads at 0 and 12 touch the
                // rectangle and the one at 6 does not, 18 vertices are drawn and the scissor or
                // the later opaque quad hides the middle one.
                drawRange(lo, hi - lo);
                break;
            }
            case DrawCommand::Kind::ClipBegin:
                // Markers are replayed even if nothing inside the clip touches the rectangle,
                // which keeps clipDepth_ in step with the list.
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
    // A list cut short (no ClipEnd) must not leave the stencil test on for the next pass.
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The kept picture, texel for pixel, into `framebuffer`.
void GlRenderer::copyToBound(uint32_t framebuffer) {
    // Leaves this framebuffer bound, which undoes the switch to the offscreen one in render().
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, offscreenWidth_, offscreenHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    // The copy must replace the target's pixels; blending would mix in what the framebuffer held
    // before.
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bindProgram(copyProgram_);
    glUniform1i(copyTexLoc_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, offscreenColour_);
    // An unchanged frame comes here without beginPass(), so the copy sets up the arrays and the
    // other state it needs itself.
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kUv);
    glEnableVertexAttribArray(kColor);
    bindVertexLayout(fullScreenVbo_);
    // Presenting, not drawing the scene: not counted as one of its draw calls.
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glEnable(GL_BLEND);
}

void GlRenderer::render(const DrawList& list) {
    beginFrame(list);
    const Viewport& vp = viewport_;
    const int W = vp.drawableWidth, H = vp.drawableHeight;
    GLint bound = 0;
    const bool usable = ok() && W > 0 && H > 0;
    if (usable) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Judged before ensureOffscreen(), which may replace the framebuffer: afterwards a new, empty
    // one would look the same as one that holds the last picture.
    const bool kept = usable && offscreenFbo_ && offscreenWidth_ == W && offscreenHeight_ == H;
    const bool offscreen = usable && !boundKeeps_ && ensureOffscreen(W, H);
    // A new (or lost) framebuffer keeps nothing yet: its first frame is drawn whole.
    if (offscreen && !kept) damage_.invalidate();
    // Runs before any painting because paint() takes its items from the same tracker. The
    // reference stays good through the frame, as the next update() is what refills the list.
    const std::vector<PixelRect>& rects = damage_.update(list, vp);
    const bool damaged = !rects.empty();
    // An unchanged frame is still copied where the caller swaps every frame.
    changed_ = damaged || !skipUnchanged_;
    if (!changed_) ++stats_.unchanged;
    if (changed_ && !usable) {
        if (W > 0 && H > 0) {
            // Unusable: the frame stays blank.
            glViewport(0, 0, W, H);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(clear_.r, clear_.g, clear_.b, clear_.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
    } else if (changed_ && (boundKeeps_ || offscreen)) {
        // Without damage the kept picture is already right, so painting is skipped and, with an
        // offscreen one, only the copy is made.
        if (damaged) {
            if (offscreen) glBindFramebuffer(GL_FRAMEBUFFER, offscreenFbo_);
            beginPass(list);
            for (const PixelRect& r : rects) {
                paint(list, r);
                stats_.paintedPixels += r.area();
            }
        }
        if (offscreen) copyToBound(uint32_t(bound));
    } else if (changed_) {
        // The bound framebuffer keeps nothing between swaps: drawn whole.
        beginPass(list);
        // Drawn whole even when nothing was damaged, as long as the caller has not asked to skip
        // unchanged frames.
        const PixelRect whole{0, 0, W, H};
        paint(list, whole);
        stats_.paintedPixels = whole.area();
    }
    // Left on, the scissor would also limit clears and draws made by the caller after this frame.
    if (usable) glDisable(GL_SCISSOR_TEST);
    endFrame();
}

std::vector<uint8_t> GlRenderer::readPixels(int& width, int& height) const {
    width = viewport_.drawableWidth;
    height = viewport_.drawableHeight;
    std::vector<uint8_t> out;
    // The empty result is what savePng() takes to mean that there is no frame.
    if (width <= 0 || height <= 0) return out;
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // From the kept picture when there is one: the bound framebuffer may have been swapped.
    GLint bound = 0;
    const bool kept = offscreenFbo_ && offscreenWidth_ == width && offscreenHeight_ == height;
    if (kept) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, offscreenFbo_);
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (kept) glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    out.resize(raw.size());
    const size_t row = size_t(width) * 4;
    // glReadPixels() delivers the bottom row first: with a height of 3, output row 0 is taken from
    // raw row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + size_t(height - 1 - y) * row, row, out.data() + size_t(y) * row);
    return out;
}

}  // namespace stage
