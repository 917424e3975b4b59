// The gate in front of the layout reader for layouts that arrive in downloaded house-ad
// archives ("QvInterstitialAd_<name>.ccbi", "QvIconAd_<name>.ccbi"). They come from the
// network, so before the reader sees one it must be small, shallow and plain: its root is the
// one custom class expected for it ("InterLayer" or "QvIcon") and every other node an engine
// kind, so a layout can never nest screens inside itself; every picture, font, particle
// definition, sprite frame and sound it names is a bare file name (no "/", "\" or ".."), found
// through the search paths like any other; numbers and texts stay within sane bounds. The
// reader then checks types and keys as for every layout. Game thread only.
#pragma once

#include <string>

namespace stage {
class Node;
}

class HouseAdLayout {
public:
    static constexpr size_t kMaxBytes = 256u << 10;
    static constexpr int kMaxDepth = 24;  // nodes below the root
    static constexpr int kMaxNodes = 400;
    static constexpr double kMaxMagnitude = 100000;  // any number
    static constexpr size_t kMaxText = 4096;         // any string

    // True when `text` may be loaded as a layout whose root is `rootClass`; otherwise `why`
    // (when given) says what is wrong.
    static bool isAcceptable(const std::string& text, const std::string& rootClass,
                             std::string* why = nullptr);
    // Resolves `file` through the search paths as the reader will, checks it and loads it
    // through the layout registry. Null (logged) when it is missing, refused or not loaded.
    static stage::Node* load(const std::string& file, const std::string& rootClass);
    // A picture or sound name that stays among the search paths.
    static bool isBareName(const std::string& name);
};
