/*
 * Resolves two outside addresses from the settings store, falls back to a compile-time macro when
 * the stored text is empty, and checks the result before handing it out. The setters run the same
 * check before writing; the getters repeat it on reading because other code can fill the keys too.
 * A rejected text is logged and comes back as an empty string or false. The server address is
 * rebuilt in one canonical form, while a store link keeps its spelling.
 */
#include "AdSettings.h"

#include <cctype>

#include "stage.h"

#ifndef PIPFUSE_HOUSE_AD_SERVER
#define PIPFUSE_HOUSE_AD_SERVER ""
#endif
#ifndef PIPFUSE_STORE_PAGE
#define PIPFUSE_STORE_PAGE ""
#endif

using namespace stage;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative arguments other than EOF, and char may be signed, so bytes
    // above 0x7f go through unsigned char first.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// host, host:port, [v6]:port; letters, digits, '-', '.' and a numeric port.
bool isHostPort(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    size_t i = 0;
    if (s[0] == '[') {
        const size_t close = s.find(']');
        // Position 1 means empty brackets, "[]", which name no host.
        if (close == std::string::npos || close == 1) return false;
        for (size_t k = 1; k < close; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(s[k])) && s[k] != ':' && s[k] != '.')
                return false;
        i = close + 1;
    } else {
        while (i < s.size() && s[i] != ':') {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (!std::isalnum(c) && c != '-' && c != '.') return false;
            ++i;
        }
        if (i == 0) return false;
    }
    if (i == s.size()) return true;
    // What follows the host must be a colon and one to five characters. In "example.com:8080" i
    // stops at 11 and four digits remain; "example.com:" fails because nothing follows the colon.
    if (s[i] != ':' || i + 1 == s.size() || s.size() - i - 1 > 5) return false;
    for (size_t k = i + 1; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    return true;
}

}  // namespace

std::string AdSettings::normaliseServer(const std::string& text) {
    std::string s = trimmed(text);
    if (s.empty()) return {};
    std::string scheme = "https";
    const size_t sep = s.find("://");
    if (sep != std::string::npos) {
        scheme = lower(s.substr(0, sep));
        s = s.substr(sep + 3);
    }
    if (scheme != "http" && scheme != "https") return {};
    while (!s.empty() && s.back() == '/') s.pop_back();
    // Only trailing slashes were removed, so an address with a path still holds a "/" and fails
    // here.
    if (!isHostPort(s)) return {};
    return scheme + "://" + s;
}

bool AdSettings::isStoreLink(const std::string& link) {
    if (link.size() > 4096) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f) return false;
    const std::string l = lower(link);
    // The size test demands something after the prefix: "market:" alone is refused, "market:x"
    // passes.
    for (const char* prefix : {"https://", "http://", "market:"})
        if (l.rfind(prefix, 0) == 0 && l.size() > std::char_traits<char>::length(prefix))
            return true;
    return false;
}

std::string AdSettings::builtInServer() { return PIPFUSE_HOUSE_AD_SERVER; }
std::string AdSettings::builtInStorePage() { return PIPFUSE_STORE_PAGE; }

std::string AdSettings::houseAdServer() {
    std::string text = Settings::instance().getString(kServerKey);
    const char* from = "the settings key \"houseAdServer\"";
    if (text.empty()) {
        text = builtInServer();
        from = "the build setting PIPFUSE_HOUSE_AD_SERVER";
    }
    // An empty server is a valid state and is not logged. A stored text that is unusable does not
    // fall back to the build's value; it yields empty.
    if (text.empty()) return {};
    std::string server = normaliseServer(text);
    if (server.empty())
        STAGE_LOGW("house ads: %s \"%s\" is not an http or https host; reports are not sent", from,
                   text.c_str());
    return server;
}

bool AdSettings::setHouseAdServer(const std::string& text) {
    const std::string server = normaliseServer(text);
    if (server.empty()) {
        STAGE_LOGW("house ads: \"%s\" is not an http or https host; the server is unchanged",
                   text.c_str());
        return false;
    }
    Settings::instance().setString(kServerKey, server);
    return true;
}

std::string AdSettings::storePage() {
    std::string page = Settings::instance().getString(kStorePageKey);
    if (page.empty()) page = builtInStorePage();
    if (page.empty()) return {};
    if (!isStoreLink(page)) {
        STAGE_LOGW(
            "rating: the store page \"%s\" is not an http, https or market link; it is not opened",
            page.c_str());
        return {};
    }
    return page;
}

bool AdSettings::setStorePage(const std::string& text) {
    const std::string page = trimmed(text);
    // Empty text fails too, so this setter cannot erase a stored page.
    if (!isStoreLink(page)) {
        STAGE_LOGW(
            "rating: \"%s\" is not an http, https or market link; the store page is unchanged",
            text.c_str());
        return false;
    }
    Settings::instance().setString(kStorePageKey, page);
    return true;
}
