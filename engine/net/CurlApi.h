// libcurl, loaded when the HTTP client is first used instead of at program start: the library
// and its ~30 dependencies are then not mapped before the first picture, and a machine without
// it still runs the game (every request fails with a clear error).
//
// Any thread; the library is loaded once and stays loaded until the process ends.
#pragma once

#include <curl/curl.h>

namespace stage {

// clang-format off
#define STAGE_CURL_FUNCTIONS(X)                                                               \
    X(curl_global_init) X(curl_version)                                                       \
    X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)           \
    X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)                         \
    X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle)                         \
    X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll)                      \
    X(curl_multi_info_read) X(curl_multi_wakeup)
// clang-format on

struct CurlApi {
#define STAGE_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    STAGE_CURL_FUNCTIONS(STAGE_CURL_MEMBER)
#undef STAGE_CURL_MEMBER
};

// The loaded functions (curl_global_init already called), or null when the library or one of
// its functions is missing; the reason is logged once and kept in `why`.
const CurlApi* curlApi(const char** why = nullptr);

}  // namespace stage
