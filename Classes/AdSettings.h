// Where the house ads and the rating prompt reach out to: the scheme and host of the house-ad
// server (action reports) and the web address of this game's store page. Neither is built into
// the code: each comes from the settings store when a key is set there (the desktop program
// writes the key from its command line), else from the build (CMake cache variables
// PIPFUSE_HOUSE_AD_SERVER and PIPFUSE_STORE_PAGE, which an Android build sets).
// Game thread only (it reads the settings store).
#pragma once

#include <string>

class AdSettings {
public:
    static constexpr const char* kServerKey = "houseAdServer";
    static constexpr const char* kStorePageKey = "storePage";

    // "scheme://host[:port]" without a trailing "/", or empty when none is set or the one set
    // is not usable (logged). A value without a scheme gets https://, since reports carry
    // device identity.
    static std::string houseAdServer();
    // Validates and stores the server under kServerKey; false (logged, nothing stored) when it
    // is not an http or https address.
    static bool setHouseAdServer(const std::string& text);

    // The store page opened by the rating prompt; an http, https or market link, or empty.
    static std::string storePage();
    static bool setStorePage(const std::string& text);

    // The server rule above applied to `text`: the normalised address, or empty.
    static std::string normaliseServer(const std::string& text);
    // True for an http://, https:// or market: link without blanks or control characters.
    static bool isStoreLink(const std::string& link);

    // The build's values (empty when the build sets none).
    static std::string builtInServer();
    static std::string builtInStorePage();
};
