/*
 * Turns frame names and picture names into SpriteFrame objects that the cache owns.
 * addSpriteFramesWithFile cuts a sheet's texture into frames_, while frameForPicture asks the
 * picture index first and otherwise wraps a whole texture in one frame. The index leads either to
 * a colour frame or to an atlas sheet, which is loaded on demand through addSpriteFramesWithFile.
 * The first index lookup reads the index, and removeAll makes the next one read it again. Lookups
 * hand out raw pointers, so a frame stays valid only while the cache or some other RefPtr holds
 * it.
 */
#include "assets/SpriteFrameCache.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "assets/FileUtils.h"
#include "assets/PropertyList.h"
#include "assets/TextureCache.h"
#include "base/Log.h"

namespace stage {

namespace {

// An integer entry of a frame; doubles are accepted when they hold a whole number, since
// some writers store every number as a real.
std::optional<int64_t> integerField(const Value& frame, const char* key) {
    const Value& v = frame[key];
    if (v.type() == Value::Type::Int) return v.asInt64();
    if (v.type() == Value::Type::Double) {
        const double d = v.asDouble();
        // 12.0 gives 12, while 12.5, NaN and infinities give nullopt. The magnitude limit comes
        // before the cast because converting a double outside the int64 range is undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9) return int64_t(d);
    }
    return std::nullopt;
}

// Keeps the trailing slash so a file name can be appended directly: "ui/play.plist" gives "ui/". A
// bare name gives an empty string, which leaves the appended name relative.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
    // sheets_ holds full paths, so the name is resolved first; two spellings that resolve to one
    // path count as one sheet.
    const std::string path = FileUtils::instance().fullPathForFilename(plist);
    return !path.empty() && sheets_.count(path) > 0;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    const std::string path = FileUtils::instance().fullPathForFilename(plist);
    if (path.empty()) {
        STAGE_LOGE("SpriteFrameCache: sheet '%s' not found", plist.c_str());
        return false;
    }
    if (sheets_.count(path)) return true;

    const std::optional<Value> root = PropertyList::readFile(path);
    if (!root) return false;  // PropertyList names the file
    if (!root->isDict()) {
        STAGE_LOGE("SpriteFrameCache: sheet '%s' is not a dictionary", path.c_str());
        return false;
    }
    const Value& textureName = (*root)["texture"];
    if (!textureName.isString() || textureName.asString().empty()) {
        STAGE_LOGE("SpriteFrameCache: sheet '%s' has no \"texture\" name", path.c_str());
        return false;
    }
    const Value& frames = (*root)["frames"];
    if (!frames.isDict()) {
        STAGE_LOGE("SpriteFrameCache: sheet '%s' has no \"frames\" dictionary", path.c_str());
        return false;
    }
    // Normalised, so a texture shared with other sheets or fonts ("../atlas/play.png") is one.
    const std::string texturePath =
        std::filesystem::path(folderOf(path) + textureName.asString()).lexically_normal().string();
    // Each frame made below takes its own reference to this texture, so the frames keep it alive
    // even after the texture cache has dropped it.
    RefPtr<Texture> texture = TextureCache::instance().addImage(texturePath);
    if (!texture) {
        STAGE_LOGE("SpriteFrameCache: sheet '%s': texture '%s' cannot be loaded", path.c_str(),
                   texturePath.c_str());
        return false;
    }

    const int64_t texW = texture->width(), texH = texture->height();
    size_t bad = 0;
    for (const auto& [name, entry] : frames.asDict()) {
        const auto x = integerField(entry, "x"), y = integerField(entry, "y");
        const auto w = integerField(entry, "w"), h = integerField(entry, "h");
        if (!entry.isDict() || !x || !y || !w || !h) {
            STAGE_LOGE("SpriteFrameCache: sheet '%s': frame '%s' lacks integer x, y, w and h",
                       path.c_str(), name.c_str());
            ++bad;
            continue;
        }
        // A rectangle may touch the texture's edge but not cross it: in a texture 256 wide, x 200
        // with w 56 ends at 256 and passes, w 57 is refused.
        if (*w <= 0 || *h <= 0 || *x < 0 || *y < 0 || *x + *w > texW || *y + *h > texH) {
            STAGE_LOGE(
                "SpriteFrameCache: sheet '%s': frame '%s' (%lld,%lld %lldx%lld) is outside "
                "its %lldx%lld texture",
                path.c_str(), name.c_str(), (long long)*x, (long long)*y, (long long)*w,
                (long long)*h, (long long)texW, (long long)texH);
            ++bad;
            continue;
        }
        // A trimmed frame names where its rectangle sits in the whole picture, and that size.
        const auto ox = integerField(entry, "offsetX"), oy = integerField(entry, "offsetY");
        const auto sw = integerField(entry, "sourceW"), sh = integerField(entry, "sourceH");
        // The trim keys go together: all four or none. trimKeys tests presence and given counts
        // usable integers, so an entry with a single key, or with "offsetX" as text, is refused
        // instead of being taken for an untrimmed frame. given != 4 must be tested first, since
        // the comparisons after it dereference all four optionals. With w 40 and sourceW 64,
        // offsetX 24 is the largest that fits.
        const int given = int(bool(ox)) + int(bool(oy)) + int(bool(sw)) + int(bool(sh));
        const bool trimKeys = entry.has("offsetX") || entry.has("offsetY") ||
                              entry.has("sourceW") || entry.has("sourceH");
        if (trimKeys && (given != 4 || *ox < 0 || *oy < 0 || *ox + *w > *sw || *oy + *h > *sh)) {
            STAGE_LOGE(
                "SpriteFrameCache: sheet '%s': frame '%s' needs integer offsetX, offsetY, "
                "sourceW and sourceH that place its %lldx%lld rectangle inside the source",
                path.c_str(), name.c_str(), (long long)*w, (long long)*h);
            ++bad;
            continue;
        }
        const Rect rect{float(*x), float(*y), float(*w), float(*h)};
        frames_[name] = RefPtr<SpriteFrame>::adopt(
            trimKeys ? new SpriteFrame(texture, rect, Vec2(float(*ox), float(*oy)),
                                       Size(float(*sw), float(*sh)))
                     : new SpriteFrame(texture, rect));
    }
    if (bad) {
        STAGE_LOGW("SpriteFrameCache: sheet '%s': %zu of %zu frames skipped", path.c_str(), bad,
                   frames.asDict().size());
    }
    // Reached even when frames were skipped, so a sheet with bad entries counts as loaded and
    // those entries are not read again until removeAll.
    sheets_.insert(path);
    return true;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::readIndex() {
    // Set before any early return, so a missing or malformed index is tried once and not on every
    // picture lookup.
    indexRead_ = true;
    const std::string path = FileUtils::instance().resourceRoot() + "/pictures.plist";
    std::error_code ec;
    // An empty root would make the path "/pictures.plist" at the top of the file system, hence the
    // separate test. The error_code overload reports a failed lookup as false instead of throwing.
    if (FileUtils::instance().resourceRoot().empty() || !std::filesystem::is_regular_file(path, ec))
        return;
    const std::optional<Value> root = PropertyList::readFile(path);
    if (!root) return;  // PropertyList names the file
    if (!root->isDict()) {
        STAGE_LOGE("SpriteFrameCache: picture index '%s' is not a dictionary", path.c_str());
        return;
    }
    if (const Value& atlased = (*root)["atlased"]; atlased.isDict()) {
        for (const auto& [picture, sheet] : atlased.asDict()) {
            if (sheet.isString() && !sheet.asString().empty())
                atlased_[picture] = sheet.asString();
            else
                STAGE_LOGE("SpriteFrameCache: picture index: '%s' names no atlas sheet",
                           picture.c_str());
        }
    }
    if (const Value& flat = (*root)["flat"]; flat.isDict()) {
        for (const auto& [picture, entry] : flat.asDict()) {
            int64_t v[6] = {};
            bool ok = entry.isDict();
            const char* keys[6] = {"w", "h", "r", "g", "b", "a"};
            for (int k = 0; ok && k < 6; ++k) {
                const auto n = integerField(entry, keys[k]);
                // The first two keys are sizes, 1 to 65536; the other four are colour channels, 0
                // to 255. The first failure ends the loop, and the limits make the uint8_t casts
                // below lossless.
                ok = n && *n >= 0 && (k < 2 ? *n > 0 && *n <= 1 << 16 : *n <= 255);
                if (ok) v[k] = *n;
            }
            if (!ok) {
                STAGE_LOGE(
                    "SpriteFrameCache: picture index: '%s' needs integer w and h above 0 and "
                    "r, g, b, a of 0..255",
                    picture.c_str());
                continue;
            }
            flat_[picture] = RefPtr<SpriteFrame>::adopt(new SpriteFrame(
                Size(float(v[0]), float(v[1])),
                Color4B(uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[4]), uint8_t(v[5]))));
        }
    }
}

const std::string* SpriteFrameCache::indexEntry(const std::string& name, bool& flat) {
    if (!indexRead_) readIndex();
    // Index keys are relative to the resource root, so an absolute name cannot match one and goes
    // straight to the file route.
    if ((atlased_.empty() && flat_.empty()) || name.empty() || name.front() == '/') return nullptr;
    // The folders a file of this name would be looked for in, in the same order.
    const auto& dirs = FileUtils::instance().searchPaths();
    // The extra last round tries the bare name. With folders "hd" and "/data", the name "a.png" is
    // looked up as "hd/a.png" and then "a.png"; the absolute folder is passed over because no
    // index key lies under it.
    for (size_t i = 0; i <= dirs.size(); ++i) {
        if (i < dirs.size() && (dirs[i].empty() || dirs[i].front() == '/')) continue;
        const std::string rel = i < dirs.size() ? dirs[i] + "/" + name : name;
        // Within one folder a colour entry wins over an atlas entry, but an earlier folder wins
        // over both. The returned pointer is the map's own key and stays valid until removeAll
        // clears the maps.
        if (auto f = flat_.find(rel); f != flat_.end()) {
            flat = true;
            return &f->first;
        }
        if (auto a = atlased_.find(rel); a != atlased_.end()) {
            flat = false;
            return &a->first;
        }
    }
    return nullptr;
}

bool SpriteFrameCache::isIndexed(const std::string& name) {
    bool flat = false;
    return indexEntry(name, flat) != nullptr;
}

// Null sends frameForPicture on to the picture's own file, whether the index does not list the
// name or its atlas could not supply the frame.
SpriteFrame* SpriteFrameCache::indexedPicture(const std::string& name) {
    bool flat = false;
    const std::string* rel = indexEntry(name, flat);
    if (!rel) return nullptr;
    // The finds here and below need no end test: indexEntry returned a key of the very map that
    // flat selects.
    if (flat) return flat_.find(*rel)->second.get();
    const std::string& sheet = atlased_.find(*rel)->second;
    if (!addSpriteFramesWithFile(sheet)) return nullptr;  // logged by the sheet loader
    // The atlas frame is looked up by the index path, not by the name asked for: "a.png" found
    // under "hd" needs a frame called "hd/a.png".
    if (SpriteFrame* frame = getSpriteFrameByName(*rel)) return frame;
    STAGE_LOGE("SpriteFrameCache: atlas '%s' has no frame '%s'", sheet.c_str(), rel->c_str());
    return nullptr;
}

SpriteFrame* SpriteFrameCache::frameForPicture(const std::string& name) {
    if (SpriteFrame* f = indexedPicture(name)) return f;
    Texture* texture = TextureCache::instance().addImage(name);
    if (!texture) return nullptr;
    // Keyed by the texture's path, so different names for one file share a frame. A first use
    // creates a null entry here, which the test below fills.
    auto& frame = pictures_[texture->path()];
    // A picture reloaded after the texture cache was emptied gets a frame of the new texture.
    if (!frame || frame->texture() != texture)
        frame = RefPtr<SpriteFrame>::adopt(new SpriteFrame(texture, Rect({0, 0}, texture->size())));
    return frame.get();
}

void SpriteFrameCache::removePicture(const std::string& name) {
    if (isIndexed(name)) return;
    TextureCache& textures = TextureCache::instance();
    // get never loads, so removing a picture that was not in use does not read its file.
    Texture* texture = textures.get(name);
    if (!texture) return;
    // The frame goes first, while the texture cache still holds its reference; that keeps the
    // texture and its path valid for the next call.
    pictures_.erase(texture->path());
    textures.remove(texture->path());
}

// Drops this cache's references only: frames held elsewhere live on, and textures stay in
// TextureCache. indexRead_ is reset together with both index maps, so the next lookup rebuilds
// them from empty.
void SpriteFrameCache::removeAll() {
    frames_.clear();
    pictures_.clear();
    sheets_.clear();
    indexRead_ = false;
    atlased_.clear();
    flat_.clear();
}

}  // namespace stage
