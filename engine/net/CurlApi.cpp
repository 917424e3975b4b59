/*
 * Opens libcurl at the first call of curlApi and fills a table with the addresses of its
 * functions. call_once makes concurrent first callers wait for the outcome, and later calls return
 * the same result without trying again.
 */
#include "net/CurlApi.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/Log.h"

namespace stage {

const CurlApi* curlApi(const char** why) {
    static std::once_flag once;
    static CurlApi api;
    static const CurlApi* loaded = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        void* lib = dlopen(STAGE_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            reason = std::string("cannot load " STAGE_CURL_SONAME ": ") + (e ? e : "?");
            STAGE_LOGE("http: %s; every request will fail", reason.c_str());
            return;
        }
        bool complete = true;
// Expanded once for each listed function; decltype takes the pointer type from curl.h. The
// `complete` test keeps the first missing name as the reason.
#define STAGE_CURL_LOAD(name)                                          \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
    if (!api.name && complete) {                                       \
        complete = false;                                              \
        reason = STAGE_CURL_SONAME " has no " #name;                   \
    }
        STAGE_CURL_FUNCTIONS(STAGE_CURL_LOAD)
#undef STAGE_CURL_LOAD
        if (!complete) {
            STAGE_LOGE("http: %s; every request will fail", reason.c_str());
            return;
        }
        api.curl_global_init(CURL_GLOBAL_DEFAULT);
        STAGE_LOGD("http: loaded %s", api.curl_version());
        // Assigned last, so callers get null unless every function was found.
        loaded = &api;
    });
    if (why) *why = reason.c_str();
    return loaded;
}

}  // namespace stage
