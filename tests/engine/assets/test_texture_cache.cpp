/*
 * Feeds generated PNG files to TextureCache and checks the textures, null results and log lines
 * that come out, both for direct loads and for loads on a worker thread. The cache has two modes:
 * by default it reads just the size from the header, and with setKeepPixels(true) it decodes to
 * premultiplied RGBA. An asynchronous load passes its result through the shared TaskQueue, and the
 * callback runs when the test drains that queue, so these tests wait or drain before they look at
 * results. The cache, its mode and the queue outlive a single test, which is why the fixture
 * resets all three. The last tests cover lifetime: destroying a cache with work pending, and
 * clearing it while nodes still use a texture.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>

#include "assets/TextureCache.h"
#include "engine/assets_test_support.h"
#include "scene/MotionStreak.h"
#include "scene/ParticleEmitter.h"
#include "scene/Sprite.h"

namespace stage {
namespace {

using testing::encodePng;
using testing::LogCapture;
using testing::PngSpec;
using testing::solidPng;
using testing::TempResources;

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drained before the cache is cleared: a completion left in the queue could otherwise add
        // a texture after the clearing.
        TaskQueue::instance().drain();
        TextureCache::instance().removeAll();
        TextureCache::instance().setKeepPixels(false);
    }
    void TearDown() override {
        TaskQueue::instance().drain();
        TextureCache::instance().removeAll();
        TextureCache::instance().setKeepPixels(false);
    }
    TextureCache& cache = TextureCache::instance();
    TempResources res;
};

// A picture that deflate cannot shrink much, so its image data spans most of the file.
std::vector<uint8_t> noisyPng(int side) {
    // Only size and rows are set, so the defaults of PngSpec must describe 8-bit RGBA, four bytes
    // for each pixel.
    PngSpec desc;
    desc.width = desc.height = side;
    uint32_t x = 12345;
    for (int i = 0; i < side * side * 4; ++i) {
        // Unsigned arithmetic wraps by definition, and the start value is fixed, so every run
        // produces the same bytes.
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat quickly; the lowest
        // byte has a period of 256, which deflate would compress well.
        desc.rows.push_back(uint8_t(x >> 16));
    }
    return encodePng(desc);
}

// A PNG header with any size, its IHDR CRC made right.
std::vector<uint8_t> headerOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = solidPng(1, 1);
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 for length, 4 for type, 13 for data
    // and 4 for the CRC.
    png.resize(33);
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the high byte first. A width of 300 becomes 0, 0, 1, 44 in bytes
        // 16 to 19, and the height follows in bytes 20 to 23.
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and data but not its length, hence 4 + 13 = 17 bytes starting
    // at offset 12. Without this step the altered header would be refused for its CRC, and the
    // size would never be tested.
    const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST_F(TextureCacheTest, SizeOnlyModeReadsTheHeaderWithoutDecoding) {
    // Everything after the header is missing, so any attempt to inflate would fail.
    res.write("cut.png", headerOnly(300, 17));
    Texture* t = cache.addImage("cut.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 300);
    EXPECT_EQ(t->height(), 17);
    EXPECT_TRUE(t->data().rgba.empty());

    // The texture must leave the cache first; otherwise the next addImage would return it and
    // never try to decode the file.
    cache.removeAll();
    cache.setKeepPixels(true);
    LogCapture log;
    EXPECT_EQ(cache.addImage("cut.png"), nullptr);
    EXPECT_EQ(log.count({"cut.png"}), 1u);
}

// One encoded picture and the exact bytes that pixel mode must make of it, whatever the colour
// type and depth in the file.
struct FormatCase {
    const char* name;
    PngSpec desc;
    std::vector<uint8_t> expected;  // premultiplied RGBA8
};

std::vector<FormatCase> formatCases() {
    std::vector<FormatCase> cases;
    {
        PngSpec s;  // half-transparent red, fully transparent colour, opaque green
        s.width = 3;
        // Premultiplying scales each colour by alpha / 255: red 255 at alpha 128 becomes 128, and
        // 200, 100, 50 at alpha 0 becomes 0, 0, 0.
        s.rows = {255, 0, 0, 128, 200, 100, 50, 0, 0, 255, 0, 255};
        cases.push_back({"rgba8", s, {128, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0, 255}});
    }
    {
        PngSpec s;  // 2-bit palette; entry 0 half transparent through tRNS
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.depth = 2;
        s.palette = {{255, 0, 0}, {0, 0, 255}};
        // One alpha value serves two palette entries; an entry without its own value is opaque, so
        // blue comes out with 255.
        s.paletteAlpha = {128};
        // Pixels fill a byte from its high bits: 0x10 is 00 01 00 00, so the first two pairs are
        // the indices and the rest is padding.
        s.rows = {0x10};  // indices 0, 1
        cases.push_back({"palette2_trns", s, {128, 0, 0, 128, 0, 0, 255, 255}});
    }
    {
        PngSpec s;  // 1-bit grey: white, black
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.depth = 1;
        // The high bit is the first pixel, 1 for white, which must be widened to 255 and not left
        // as 1.
        s.rows = {0x80};
        cases.push_back({"grey1", s, {255, 255, 255, 255, 0, 0, 0, 255}});
    }
    {
        PngSpec s;  // 8-bit grey with a colour key on black
        s.width = 2;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.rows = {0, 200};
        s.hasTrnsColor = true;
        // A pixel equal to the key becomes fully transparent, while the grey 200 beside it stays
        // opaque.
        s.trnsColor.gray = 0;
        cases.push_back({"grey8_trns", s, {0, 0, 0, 0, 200, 200, 200, 255}});
    }
    {
        PngSpec s;  // 16-bit grey + alpha: white at alpha 0x8080
        s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.depth = 16;
        // Samples of 16 bits shrink to 8, so alpha 0x8080 becomes 128 and white premultiplied by
        // it is 128 as well.
        s.rows = {0xff, 0xff, 0x80, 0x80};
        cases.push_back({"greyalpha16", s, {128, 128, 128, 128}});
    }
    {
        PngSpec s;  // 16-bit RGB
        s.colorType = PNG_COLOR_TYPE_RGB;
        s.depth = 16;
        // 0x1234 reduces to 0x12, which is 18.
        s.rows = {0x12, 0x34, 0xff, 0xff, 0x00, 0x00};
        cases.push_back({"rgb16", s, {18, 255, 0, 255}});
    }
    {
        PngSpec s;  // interlaced 3x3 RGB, every pixel different
        s.width = s.height = 3;
        s.colorType = PNG_COLOR_TYPE_RGB;
        s.interlaced = true;
        std::vector<uint8_t> want;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                // The colour encodes the position, so pixel (2, 1) is 100, 50, 7. Interlacing
                // stores pixels out of order, and one put back in the wrong place would show as a
                // wrong colour. Opaque pixels are unchanged by premultiplying.
                s.rows.insert(s.rows.end(), {uint8_t(x * 50), uint8_t(y * 50), 7});
                want.insert(want.end(), {uint8_t(x * 50), uint8_t(y * 50), 7, 255});
            }
        cases.push_back({"rgb8_interlaced", s, want});
    }
    return cases;
}

TEST_F(TextureCacheTest, PixelModeDecodesEveryFormatToPremultipliedRgba) {
    cache.setKeepPixels(true);
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        // Each case has its own file name, so no case is answered by a texture cached for an
        // earlier one.
        const std::string file = std::string(c.name) + ".png";
        res.write(file, encodePng(c.desc));
        Texture* t = cache.addImage(file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), c.desc.width);
        EXPECT_EQ(t->height(), c.desc.height);
        EXPECT_EQ(t->data().rgba, c.expected);
    }
}

TEST_F(TextureCacheTest, DamagedFilesGiveNullAndALogLineInBothModes) {
    const std::vector<uint8_t> good = noisyPng(32);
    // Guards the damage below: the file must be large enough for the cut at six tenths and the
    // flip at the middle to fall in the image data, not in the header.
    ASSERT_GT(good.size(), 2000u);
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() * 6 / 10));
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x5a;  // inside the image data: its CRC no longer matches
    std::vector<uint8_t> badHeaderCrc = good;
    badHeaderCrc[23] ^= 1;  // height 32 -> 33: a plausible header, caught by its CRC alone
    const std::string text = "not a picture at all";

    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool sizeOnlyFails;  // the size-only mode reads the header alone
    };
    // The first six have no usable header and fail in both modes. zero.png and huge.png carry a
    // correct CRC, so it is their size that is refused; 100000 by 100000 would need 40 billion
    // bytes of RGBA. The last two have a sound header, so the size-only mode accepts them.
    const std::vector<Case> cases = {
        {"empty.png", {}, true},
        {"text.png", std::vector<uint8_t>(text.begin(), text.end()), true},
        {"signature.png", std::vector<uint8_t>(good.begin(), good.begin() + 8), true},
        {"ihdr_crc.png", badHeaderCrc, true},
        {"zero.png", headerOnly(0, 5), true},
        {"huge.png", headerOnly(100000, 100000), true},
        {"cut.png", cut, false},
        {"flipped.png", flipped, false},
    };
    for (bool keep : {false, true}) {
        cache.setKeepPixels(keep);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (keep ? " pixels" : " size only"));
            res.write(c.file, c.bytes);
            LogCapture log;
            Texture* t = cache.addImage(c.file);
            if (keep || c.sizeOnlyFails) {
                EXPECT_EQ(t, nullptr);
                EXPECT_EQ(log.count({c.file}), 1u);
            } else {
                EXPECT_NE(t, nullptr);
            }
        }
        // cut.png and flipped.png were cached by the size-only pass. Left there, they would be
        // returned in the pixel pass without a decode, and its null checks would fail.
        cache.removeAll();
    }
}

TEST_F(TextureCacheTest, CachesByFullPath) {
    res.write("a.png", solidPng(4, 2));
    res.write("sub/b.png", solidPng(1, 1));
    Texture* t = cache.addImage("a.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->path(), res.path("a.png"));
    EXPECT_EQ(cache.addImage(res.path("a.png")), t);
    // Different spellings of one path must meet in one cache entry, or the same file would be
    // loaded twice.
    EXPECT_EQ(cache.addImage("sub/../a.png"), t);
    EXPECT_EQ(cache.get("a.png"), t);
    EXPECT_EQ(cache.get(res.path("a.png")), t);
    EXPECT_EQ(cache.get("sub/b.png"), nullptr);  // get never loads

    // Besides testing ownership, this keeps the old object's address in use, so the pointer
    // comparison at the end cannot be fooled by a new texture placed at the same address.
    RefPtr<Texture> held = t;
    cache.removeAll();
    EXPECT_EQ(cache.get("a.png"), nullptr);
    EXPECT_EQ(held->width(), 4);  // a holder keeps its texture
    Texture* again = cache.addImage("a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, held.get());
}

TEST_F(TextureCacheTest, MissingFileGivesNullAndALogLine) {
    LogCapture log;
    EXPECT_EQ(cache.addImage("nowhere.png"), nullptr);
    EXPECT_EQ(log.count({"nowhere.png"}), 1u);
}

TEST_F(TextureCacheTest, AsyncLoadCompletesOnlyWhenTheQueueIsDrained) {
    res.write("a.png", solidPng(5, 3));
    int calls = 0;
    Texture* got = nullptr;
    // The callback refers to locals of this test, so it has to run before the test returns; the
    // drainUntil below sees to that.
    cache.addImageAsync("a.png", [&](Texture* t) {
        ++calls;
        got = t;
    });
    ASSERT_TRUE(testing::waitForPosted(1));
    // The worker's result is already in the queue here, yet the callback waits for the drain.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cache.get("a.png"), nullptr);  // textures are made on the game thread only

    ASSERT_TRUE(testing::drainUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width(), 5);
    EXPECT_EQ(got->height(), 3);
    EXPECT_EQ(cache.get("a.png"), got);
}

TEST_F(TextureCacheTest, ManyRequestsForOneNameShareOneDecode) {
    cache.setKeepPixels(true);
    res.write("a.png", solidPng(2, 2));
    res.write("b.png", solidPng(3, 3));
    std::vector<std::pair<int, Texture*>> done;
    for (int i = 0; i < 4; ++i)
        cache.addImageAsync("a.png", [&, i](Texture* t) { done.push_back({i, t}); });
    Texture* b = nullptr;
    cache.addImageAsync("b.png", [&](Texture* t) { b = t; });
    // One completion per file means one decode per file.
    size_t completions = 0;
    // drain returns the number of tasks it ran. The two files may finish together or apart, so the
    // loop adds up the counts until all five callbacks have run.
    while (!b || done.size() < 4) {
        ASSERT_TRUE(testing::waitForPosted(1));
        completions += TaskQueue::instance().drain();
    }
    // Five requests led to two completions, so the four for a.png were served by one.
    EXPECT_EQ(completions, 2u);

    ASSERT_EQ(done.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(done[size_t(i)].first, i);  // in request order
        EXPECT_EQ(done[size_t(i)].second, done[0].second);
    }
    ASSERT_NE(done[0].second, nullptr);
    // Two by two pixels of four bytes, 16 in all, shows that the shared result carries real pixel
    // data.
    EXPECT_EQ(done[0].second->data().rgba.size(), 2u * 2 * 4);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, done[0].second);
    EXPECT_EQ(cache.count(), 2u);
}

TEST_F(TextureCacheTest, AsyncRequestsWithoutADecodeCompleteAtTheNextDrain) {
    res.write("a.png", solidPng(2, 2));
    Texture* cached = cache.addImage("a.png");
    ASSERT_NE(cached, nullptr);
    LogCapture log;
    std::vector<Texture*> got;
    cache.addImageAsync("a.png", [&](Texture* t) { got.push_back(t); });
    cache.addImageAsync("missing.png", [&](Texture* t) { got.push_back(t); });
    // Even a cached texture is not handed over inside the addImageAsync call, so callers can rely
    // on the callback coming later.
    EXPECT_TRUE(got.empty());
    // The missing file is logged at the time of the request, before its callback reports null.
    EXPECT_EQ(log.count({"missing.png"}), 1u);
    // A single drain without waiting is enough, since neither request needs the worker. The
    // callbacks run in request order.
    TaskQueue::instance().drain();
    EXPECT_EQ(got, (std::vector<Texture*>{cached, nullptr}));
}

TEST_F(TextureCacheTest, AsyncDecodeOfADamagedFileCompletesWithNull) {
    // Pixel mode is needed here, because the size-only mode would accept this file on the strength
    // of its intact header.
    cache.setKeepPixels(true);
    std::vector<uint8_t> cut = noisyPng(32);
    cut.resize(cut.size() / 2);
    res.write("cut.png", cut);
    LogCapture log;
    int calls = 0;
    Texture* got = nullptr;
    cache.addImageAsync("cut.png", [&](Texture* t) {
        ++calls;
        got = t;
    });
    ASSERT_TRUE(testing::drainUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(log.count({"cut.png"}), 1u);
    EXPECT_EQ(cache.get("cut.png"), nullptr);
}

TEST_F(TextureCacheTest, SynchronousLoadDuringADecodeYieldsOneTexture) {
    res.write("a.png", solidPng(2, 2));
    Texture* async = nullptr;
    cache.addImageAsync("a.png", [&](Texture* t) { async = t; });
    // This load does not wait for the queue. Whichever side finishes first, the asynchronous
    // callback must receive the texture that is already cached and not a second one for the same
    // path.
    Texture* sync = cache.addImage("a.png");
    ASSERT_TRUE(testing::drainUntil([&] { return async != nullptr; }));
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(async, sync);
    EXPECT_EQ(cache.count(), 1u);
}

TEST_F(TextureCacheTest, DestructionJoinsTheWorkerAndDropsUnfinishedRequests) {
    for (int i = 0; i < 8; ++i) res.write("n" + std::to_string(i) + ".png", noisyPng(64));
    int calls = 0;
    // A separate cache is used because the test has to destroy it. It is declared after calls, so
    // if the wait below fails and the test returns early, the cache still goes first.
    auto own = std::make_unique<TextureCache>();
    own->setKeepPixels(true);
    for (int i = 0; i < 8; ++i)
        own->addImageAsync("n" + std::to_string(i) + ".png", [&](Texture*) { ++calls; });
    ASSERT_TRUE(testing::waitForPosted(1));  // at least one result is waiting in the queue
    own.reset();
    // What the worker posted before the join must not reach the destroyed cache.
    TaskQueue::instance().drain();
    // No callback may run, neither for results already posted nor for requests the worker had not
    // reached.
    EXPECT_EQ(calls, 0);
}

// Every node that draws a texture holds a counted reference to it, so clearing the cache while
// the node lives leaves its texture alive (the emitter and the streak once kept a bare pointer
// to freed memory).
TEST_F(TextureCacheTest, NodesKeepTheirTextureWhenTheCacheIsCleared) {
    res.write("p.png", solidPng(4, 2));
    struct Case {
        const char* what;
        // A factory and not a finished node, so that each node is created inside the loop, after
        // p.png has been put into the cache.
        std::function<Node*()> make;
    };
    const Case cases[] = {
        {"sprite", [] { return Sprite::create("p.png"); }},
        {"particle emitter",
         [] {
             ParticleDefinition def;
             def.texture = "p.png";
             return ParticleEmitter::createWithDefinition(def);
         }},
        {"motion streak", [] { return MotionStreak::create(1, 1, 10, Color3B{}, "p.png"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A weak pointer watches the texture without keeping it alive; a counted one would make
        // the check below pass whatever the node does.
        WeakPtr<Texture> texture(cache.addImage("p.png"));
        ASSERT_TRUE(texture);
        RefPtr<Node> node(c.make());
        ASSERT_TRUE(node);
        cache.removeAll();
        // After removeAll the node is the remaining holder, so a node with a bare pointer would
        // leave this expired. The check must stop the test, because the next line reads through
        // the pointer.
        ASSERT_FALSE(texture.expired());
        EXPECT_EQ(texture->size(), Size(4, 2));
        // Releases the test's own reference so that the next kind of node starts with a fresh
        // texture.
        node = nullptr;
        cache.removeAll();
        ReleasePool::current().drain();  // create() left the node there; no frame drains it
    }
}

}  // namespace
}  // namespace stage
