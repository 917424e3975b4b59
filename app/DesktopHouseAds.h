// The house-ad half of a desktop host: what Android's qvinter/InitDataUtil does, for a host
// without Java. A desktop host hands its calls of that class to handle():
//  - getFromhttp: reads the configuration from the source set under the settings key
//    "houseAdConfig" (a JSON file, or an http or https URL fetched with the engine's client)
//    and delivers it later, on the game thread, through the native method nativebackToc;
//  - getZipIsComplete: true when the SHA-256 of the archive equals its check value (64 hex
//    digits, either case).
// Configuration document (every member optional; a missing or null array counts as empty, a
// null element as empty text, ids may also be integers):
//   {"urls": ["https://.../0.zip", ...], "checks": ["<sha256 hex>", ...], "names": [...],
//    "ids": ["17", ...], "backGap": 300, "ignoredNum": 0, "protectNum": 0}
// Game thread only.
#pragma once

#include <string>

#include "base/Value.h"

class DesktopHouseAds {
public:
    static constexpr const char* kConfigKey = "houseAdConfig";
    static constexpr size_t kMaxConfigBytes = 1u << 20;

    // True when the call was one of qvinter/InitDataUtil's (then `result` is its answer).
    static bool handle(const std::string& classPath, const std::string& method,
                       const stage::ValueVector& args, stage::Value& result);

    // The configuration source; setting it stores it under kConfigKey. A source that is
    // neither an http(s) URL nor an existing file is refused (logged).
    static std::string configSource();
    static bool setConfigSource(const std::string& source);

    // getFromhttp: nothing happens without a source (logged once per request).
    static void requestConfiguration();
    // getZipIsComplete.
    static bool checkArchive(const std::string& zipPath, const std::string& check);
    // The seven arguments of nativebackToc from a configuration document; false with `why`.
    static bool parseConfiguration(const std::string& text, stage::ValueVector& args,
                                   std::string* why = nullptr);
};
