// Bitmap fonts as labels load them: the font file, its pages (the generated pages are copied
// beside it, so a font naming them loads whole) and a laid-out text.
#include <filesystem>

#include "FuzzWorld.h"
#include "assets/BitmapFont.h"

namespace {

void copyPages(const std::filesystem::path& to) {
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(PIPFUSE_BINARY_DIR "/resources/fonts", ec))
        if (e.path().extension() == ".png")
            std::filesystem::copy_file(e.path(), to / e.path().filename(),
                                       std::filesystem::copy_options::skip_existing, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& world = fuzz::World::get();
    static const bool pages = (copyPages(world.dir()), true);
    (void)pages;
    const std::string path = world.put("fuzz.fnt", fuzz::bytes(data, size));
    if (stage::BitmapFont* font = stage::BitmapFont::load(path)) {
        font->layout("Best 1234\n\xE2\x9C\x93 go", stage::TextAlignment::Center, 120);
        font->layout("x", stage::TextAlignment::Right);
    }
    stage::BitmapFont::removeAll();
    stage::ReleasePool::current().drain();
    return 0;
}
