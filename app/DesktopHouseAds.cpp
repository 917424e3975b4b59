/*
 * Stands in for the house-ad host class: it fetches a configuration document, turns it into native
 * arguments, and checks downloaded archives. requestConfiguration reads the source from Settings
 * and takes either the HTTP or the file path; both end in deliver, which parses the text and calls
 * nativebackToc. A document with a fault is dropped whole with a warning, so the game gets a
 * complete argument list or no call. checkArchive is separate and answers within the call.
 */
#include "DesktopHouseAds.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

#include "NativeRegistry.h"
#include "Sha256.h"
#include "base/JsonReader.h"
#include "net/HttpClient.h"
#include "stage.h"

using namespace stage;
using JValue = rapidjson::Value;

namespace {

// Lower-case schemes only. setConfigSource and requestConfiguration share this test, so a source
// accepted as a URL is also fetched as one.
bool isHttpSource(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

// Appends to out and stops at the first bad element, so out may be partly filled when this returns
// false. A null element becomes empty text and so keeps its position. With integersToo, [17, "18",
// null] gives "17", "18" and ""; without it, the 17 is a fault. Numbers with a fraction or beyond
// 64 signed bits are faults in both cases.
bool textArray(const rapidjson::Document& doc, const char* key, bool integersToo, ValueVector& out,
               std::string* why) {
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd() || it->value.IsNull()) return true;  // no array: empty
    if (!it->value.IsArray()) {
        if (why) *why = std::string("\"") + key + "\" is not an array";
        return false;
    }
    for (const JValue& e : it->value.GetArray()) {
        if (e.IsString())
            out.emplace_back(std::string(e.GetString(), e.GetStringLength()));
        else if (e.IsNull())
            out.emplace_back(std::string());
        else if (integersToo && e.IsInt64())
            out.emplace_back(std::to_string(e.GetInt64()));
        else {
            if (why) *why = std::string("an element of \"") + key + "\" is not a string";
            return false;
        }
    }
    return true;
}

// A missing or null member leaves the fallback in out and succeeds. A wrong type also leaves the
// fallback but returns false, so 300.0 or 2147483648 is an error and is not rounded or cut.
bool intMember(const rapidjson::Document& doc, const char* key, int fallback, int& out,
               std::string* why) {
    out = fallback;
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd() || it->value.IsNull()) return true;
    if (!it->value.IsInt()) {
        if (why) *why = std::string("\"") + key + "\" is not a 32-bit integer";
        return false;
    }
    out = it->value.GetInt();
    return true;
}

// The common end of both source paths. It runs from the HTTP callback or from a queued task, so by
// then the host call that asked for the configuration has normally returned; source serves just
// for the message.
void deliver(const std::string& text, const std::string& source) {
    ValueVector args;
    std::string why;
    if (!DesktopHouseAds::parseConfiguration(text, args, &why)) {
        STAGE_LOGW("desktop house ads: the configuration from %s is refused: %s", source.c_str(),
                   why.c_str());
        return;
    }
    std::string error;
    const auto r = NativeRegistry::call("nativebackToc", args, &error);
    if (r == NativeRegistry::Result::Unknown || r == NativeRegistry::Result::BadArguments)
        STAGE_LOGW("desktop house ads: nativebackToc refused the configuration: %s", error.c_str());
}

}  // namespace

bool DesktopHouseAds::handle(const std::string& classPath, const std::string& method,
                             const ValueVector& args, Value& result) {
    if (classPath != "qvinter/InitDataUtil") return false;
    if (method == "getFromhttp") {
        // The call returns an empty value straight away; success or failure of the fetch is not
        // visible to the caller, just in the log.
        requestConfiguration();
        result = Value();
        return true;
    }
    if (method == "getZipIsComplete") {
        // The size test comes first so that args[1] is not read when there are fewer than two
        // arguments; such a call is answered with false.
        result = Value(args.size() >= 2 && checkArchive(args[0].asString(), args[1].asString()));
        return true;
    }
    return false;
}

std::string DesktopHouseAds::configSource() { return Settings::instance().getString(kConfigKey); }

bool DesktopHouseAds::setConfigSource(const std::string& source) {
    // A file must be given from the root, so its meaning does not depend on a search path or
    // working directory. Only its existence is tested here; the content is judged when a
    // configuration is requested. Empty text is refused too, so this method cannot clear the
    // source.
    if (!isHttpSource(source) &&
        !(source.size() > 0 && source[0] == '/' && FileUtils::instance().isFileExist(source))) {
        STAGE_LOGW(
            "desktop house ads: \"%s\" is neither an http(s) URL nor an existing file (absolute "
            "path); "
            "the configuration source is unchanged",
            source.c_str());
        return false;
    }
    Settings::instance().setString(kConfigKey, source);
    return true;
}

void DesktopHouseAds::requestConfiguration() {
    // The source is read again at each request, so a change takes effect with the next one.
    const std::string source = configSource();
    if (source.empty()) {
        STAGE_LOGI("desktop house ads: no configuration source (settings key \"%s\"); no house ads",
                   kConfigKey);
        return;
    }
    if (isHttpSource(source)) {
        HttpRequest r;
        r.url = source;
        r.tag = "houseAdConfig";
        // The same bound as for files, given to the client as the limit for the response body.
        r.maxBodyBytes = kMaxConfigBytes;
        HttpClient::instance().send(std::move(r), [source](const HttpResponse& resp) {
            if (!resp.succeeded) {
                STAGE_LOGW("desktop house ads: the configuration %s did not arrive (status %ld)",
                           source.c_str(), resp.status);
                return;
            }
            deliver(resp.body, source);
        });
        return;
    }
    std::optional<std::string> text;
    // The file may have gone since the source was set, so its existence is tested again before
    // reading.
    if (FileUtils::instance().isFileExist(source)) text = FileUtils::instance().readText(source);
    if (!text) {
        STAGE_LOGW("desktop house ads: the configuration file %s cannot be read", source.c_str());
        return;
    }
    // The limit is inclusive: 1048576 bytes pass, one more is refused.
    if (text->size() > kMaxConfigBytes) {
        STAGE_LOGW("desktop house ads: the configuration file %s is larger than %zu bytes",
                   source.c_str(), kMaxConfigBytes);
        return;
    }
    // A host answers after the call has returned.
    TaskQueue::instance().post([text = std::move(*text), source] { deliver(text, source); });
}

bool DesktopHouseAds::checkArchive(const std::string& zipPath, const std::string& check) {
    std::string want = check;
    // Both casts matter: tolower and isxdigit are undefined for negative values, which a plain
    // char can hold.
    std::transform(want.begin(), want.end(), want.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Length and digits are checked before the archive is read, so a malformed check value costs
    // no hashing.
    if (want.size() != 64 ||
        !std::all_of(want.begin(), want.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        STAGE_LOGW(
            "desktop house ads: the check value \"%s\" of %s is not a SHA-256 in hex; the archive "
            "is refused",
            check.c_str(), zipPath.c_str());
        return false;
    }
    const std::optional<std::string> got = Sha256::hexOfFile(zipPath);
    // Without a digest the archive counts as incomplete.
    if (!got) return false;
    // An exact text comparison, which relies on hexOfFile giving lower-case digits, since want was
    // lowered above.
    if (*got != want) {
        STAGE_LOGW("desktop house ads: %s has SHA-256 %s, not %s; the archive is refused",
                   zipPath.c_str(), got->c_str(), want.c_str());
        return false;
    }
    return true;
}

bool DesktopHouseAds::parseConfiguration(const std::string& text, ValueVector& args,
                                         std::string* why) {
    // Checked here as well, so the bound holds for direct callers too.
    if (text.size() > kMaxConfigBytes) {
        if (why) *why = "larger than " + std::to_string(kMaxConfigBytes) + " bytes";
        return false;
    }
    rapidjson::Document doc;
    std::string fault;
    if (!parseJson(text, doc, &fault)) {
        if (why) *why = "not JSON (" + fault + ")";
        return false;
    }
    // FindMember, used by the helpers below, may be called only on an object; an array or a bare
    // number has to be stopped here.
    if (!doc.IsObject()) {
        if (why) *why = "the document is not an object";
        return false;
    }
    ValueVector urls, checks, names, ids;
    int backGap = 300, ignored = 0, protect = 0;
    // The chain stops at the first fault, so why describes that one.
    if (!textArray(doc, "urls", false, urls, why) ||
        !textArray(doc, "checks", false, checks, why) ||
        !textArray(doc, "names", false, names, why) || !textArray(doc, "ids", true, ids, why) ||
        !intMember(doc, "backGap", 300, backGap, why) ||
        !intMember(doc, "ignoredNum", 0, ignored, why) ||
        !intMember(doc, "protectNum", 0, protect, why))
        return false;
    // args is assigned only after all checks have passed, so a refused document leaves the
    // caller's list as it was. The order is the parameter order of nativebackToc. An empty object
    // {} gives four empty arrays, then 300, 0 and 0.
    args = {Value(std::move(urls)), Value(std::move(checks)), Value(std::move(names)),
            Value(std::move(ids)),  Value(backGap),           Value(ignored),
            Value(protect)};
    return true;
}
