/*
 * Runs HTTP requests and file downloads on one worker thread through curl's multi interface. send
 * and downloadToFile wrap a request in a Transfer, and enqueue hands it over through incoming_,
 * guarded by mutex_. The worker loop in run sets it up, drives it and settles the result, then
 * complete posts the callback to the TaskQueue. Ownership of the Transfer moves along this path.
 * The destructor has to stop and join the worker before it cleans up the multi handle.
 */
#include "net/HttpClient.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "base/Trace.h"
#include "net/CurlApi.h"
#include "runtime/TaskQueue.h"

namespace stage {

// Holds all that one request needs until it completes. curl keeps raw pointers to this object and
// its members, so it can't be copied and is passed on by unique_ptr, which leaves its address
// unchanged.
struct HttpClient::Transfer {
    HttpRequest request;
    Done done;
    HttpResponse response;
    const std::atomic<bool>* stopping = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // curl writes here during the transfer, so the buffer has to live as long as the easy handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    size_t received = 0;
    // Downloads to a file; `path` is empty for bodies kept in memory.
    std::string path;
    std::string partPath;
    FILE* file = nullptr;
    // Set by onWrite when it refuses data; finish prefers it to curl's general write error.
    std::string writeError;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        // An open file means that finish didn't settle it, so the partial download is closed and
        // deleted.
        if (file) {
            std::fclose(file);
            std::remove(partPath.c_str());
        }
        // The handle goes before the header list, because it refers to the list.
        if (easy) curlApi()->curl_easy_cleanup(easy);
        if (headers) curlApi()->curl_slist_free_all(headers);
    }
};

namespace {

using Transfer = HttpClient::Transfer;

const char* methodName(HttpRequest::Method m) {
    return m == HttpRequest::Method::Post ? "POST" : "GET";
}

// curl calls these from the worker thread; nothing may throw through its C frames.
size_t onWrite(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        // Compares with the room left instead of adding, so the sum can't overflow, and the min
        // keeps the subtraction from wrapping. With a limit of 100 and 90 received, 10 more bytes
        // pass and 11 are refused.
        if (n > t->request.maxBodyBytes - std::min(t->received, t->request.maxBodyBytes)) {
            t->response.tooLarge = true;
            return 0;  // aborts with CURLE_WRITE_ERROR
        }
        if (t->file) {
            if (std::fwrite(data, 1, n, t->file) != n) {
                t->writeError =
                    std::string("cannot write ") + t->partPath + ": " + std::strerror(errno);
                return 0;
            }
        } else {
            t->response.body.append(data, n);
        }
        t->received += n;
        // curl compares this count with what it delivered; a different number aborts the transfer.
        return n;
    } catch (...) {
        t->writeError = "out of memory for the body";
        return 0;
    }
}

// Aborts a transfer in the middle of a perform call once the client is being destroyed.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

// Prepares the easy handle (and the .part file of a download); false with response.error set.
bool setUp(Transfer& t) {
    const HttpRequest& r = t.request;
    if (!t.path.empty()) {
        // "wb" empties a leftover .part file. If a later step of the set-up fails, the Transfer's
        // destructor closes and removes the new one.
        t.file = std::fopen(t.partPath.c_str(), "wb");
        if (!t.file) {
            t.response.error =
                std::string("cannot create ") + t.partPath + ": " + std::strerror(errno);
            return false;
        }
    }
    t.easy = curlApi()->curl_easy_init();
    if (!t.easy) {
        t.response.error = "cannot create a curl handle";
        return false;
    }
    for (const auto& h : r.headers) {
        // Held in `next` first: on failure the call returns null, and assigning that to t.headers
        // would lose the list built so far.
        curl_slist* next = curlApi()->curl_slist_append(t.headers, h.c_str());
        if (!next) {
            t.response.error = "cannot add a header";
            return false;
        }
        t.headers = next;
    }
    CURLcode rc = CURLE_OK;
    // Stops setting options after the first failure, so rc keeps that error for the message below.
    // curl_easy_setopt is variadic, so the values must already have the type curl expects, hence
    // 1L and the curl_off_t casts.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curlApi()->curl_easy_setopt(t.easy, option, value);
    };
    set(CURLOPT_URL, r.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, long(std::max(0.0, r.timeoutSeconds) * 1000));
    set(CURLOPT_CONNECTTIMEOUT_MS, long(std::max(0.0, r.connectTimeoutSeconds) * 1000));
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.maxBodyBytes));
    set(CURLOPT_USERAGENT, "pipfuse");
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &onWrite);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    if (t.headers) set(CURLOPT_HTTPHEADER, t.headers);
    // curl doesn't copy the POSTFIELDS data; the pointer stays good because the request lives in
    // the Transfer. The explicit size lets a body contain zero bytes.
    if (r.method == HttpRequest::Method::Post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        set(CURLOPT_POSTFIELDS, r.body.data());
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    if (rc != CURLE_OK) {
        t.response.error =
            std::string("cannot set up the request: ") + curlApi()->curl_easy_strerror(rc);
        return false;
    }
    return true;
}

// Fills in the response of a finished transfer and settles its file.
void finish(Transfer& t, CURLcode result) {
    HttpResponse& resp = t.response;
    // Stays 0 when no response arrived, for instance after a failed connection.
    long code = 0;
    curlApi()->curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    resp.status = code;
    // curl gives this result when the announced length is already over the limit, before onWrite
    // has seen too much data.
    if (result == CURLE_FILESIZE_EXCEEDED) resp.tooLarge = true;
    // The order matters: when onWrite refuses data, curl reports just a write error, so the more
    // exact causes are tested first.
    if (resp.tooLarge) {
        resp.error = "body larger than " + std::to_string(t.request.maxBodyBytes) + " bytes";
    } else if (!t.writeError.empty()) {
        resp.error = t.writeError;
    } else if (result != CURLE_OK) {
        resp.error = t.errorBuffer[0] ? t.errorBuffer : curlApi()->curl_easy_strerror(result);
    }
    // curl counts a 404 as a completed transfer, so the status has to be tested as well.
    bool ok = resp.error.empty() && code >= 200 && code < 300;
    // A body cut off at the limit is dropped instead of being handed over in part.
    if (resp.tooLarge) resp.body.clear();
    if (t.file) {
        // Closing flushes the last buffered bytes, so a full disk may show up only here; the
        // result is needed before the rename. Clearing the pointer keeps the destructor from
        // closing the file again.
        const bool closed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (ok && !closed) {
            resp.error = "cannot finish " + t.partPath + ": " + std::strerror(errno);
            ok = false;
        }
        // The target name appears only after a full body and a 2xx status, so a failed download
        // leaves an earlier file at that path as it was.
        if (ok && std::rename(t.partPath.c_str(), t.path.c_str()) != 0) {
            resp.error = "cannot rename " + t.partPath + ": " + std::strerror(errno);
            ok = false;
        }
        if (!ok) std::remove(t.partPath.c_str());
    }
    resp.succeeded = ok;
    if (!ok) {
        STAGE_LOGW("http: %s %s (tag \"%s\") failed: status %ld%s%s", methodName(t.request.method),
                   t.request.url.c_str(), t.request.tag.c_str(), code,
                   resp.error.empty() ? "" : ", ", resp.error.c_str());
    }
}

void complete(std::unique_ptr<Transfer> t) {
    if (!t->response.succeeded && t->response.error.empty()) t->response.error = "not sent";
    if (!t->done) return;
    // The Transfer is destroyed when this function returns, so the callback and the response are
    // moved into the task.
    TaskQueue::instance().post(
        [done = std::move(t->done), resp = std::move(t->response)] { done(resp); });
}

}  // namespace

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // The queue and the log are built before the client, so they outlive its worker at exit.
    TaskQueue::instance();
    // Loaded here, at the first client: nothing before the first request maps libcurl.
    if (!curlApi()) return;  // logged; every request fails: "the HTTP client is not running"
    STAGE_LOGD("http: client on %s", curlApi()->curl_version());
    multi_ = curlApi()->curl_multi_init();
    if (!multi_) {
        STAGE_LOGE("http: cannot create the curl multi handle; every request will fail");
        return;
    }
    // Started last, since the worker uses multi_ from its first round.
    worker_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
    // The flag is set before the wake-up, so the worker sees it when its poll returns. After the
    // join no other thread uses the multi handle, and it can be cleaned up.
    stopping_ = true;
    if (multi_) curlApi()->curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (worker_.joinable()) worker_.join();
    // Requests still queued are destroyed without a callback.
    incoming_.clear();
    if (multi_) curlApi()->curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::send(HttpRequest request, Done done) {
    Trace::record(
        "http",
        {{"method", methodName(request.method)}, {"url", request.url}, {"tag", request.tag}});
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    // Copied at the start, so that failed responses carry the tag too.
    t->response.tag = t->request.tag;
    t->done = std::move(done);
    enqueue(std::move(t));
}

void HttpClient::downloadToFile(const std::string& url, const std::string& path, Done done,
                                HttpRequest options) {
    // The caller's options supply headers, timeouts, tag and size limit; method, URL and body are
    // overwritten.
    options.method = HttpRequest::Method::Get;
    options.url = url;
    options.body.clear();
    Trace::record("http", {{"method", "GET"}, {"url", url}, {"tag", options.tag}});
    auto t = std::make_unique<Transfer>();
    t->request = std::move(options);
    t->response.tag = t->request.tag;
    t->done = std::move(done);
    // Even this early failure goes through complete, so the callback is posted rather than called
    // from inside this function.
    if (path.empty()) {
        t->response.error = "no file to download into";
        STAGE_LOGW("http: download of %s has no target file", url.c_str());
        complete(std::move(t));
        return;
    }
    t->path = path;
    // The partial file sits beside its target, which keeps the final rename within one directory.
    t->partPath = path + ".part";
    enqueue(std::move(t));
}

void HttpClient::enqueue(std::unique_ptr<Transfer> t) {
    // multi_ is null when libcurl or its multi handle was not available, and then no worker exists
    // to take the request.
    if (!multi_ || stopping_) {
        t->response.error = "the HTTP client is not running";
        complete(std::move(t));
        return;
    }
    t->stopping = &stopping_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.push_back(std::move(t));
    }
    // Without the wake-up, a new request could wait until the worker's poll times out, up to a
    // second.
    curlApi()->curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpClient::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Transfer>> active;
    while (!stopping_) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Takes the whole queue at once, so the lock isn't held while files are opened and
            // handles set up.
            fresh.swap(incoming_);
        }
        for (auto& t : fresh) {
            bool ready = false;
            // An exception that left the thread function would end the program, so it becomes a
            // failed request here.
            try {
                ready = setUp(*t);
            } catch (...) {
                t->response.error = "out of memory";
            }
            if (ready && curlApi()->curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                t->response.error = "cannot start the transfer";
                ready = false;
            }
            if (!ready) {
                STAGE_LOGW("http: %s %s: %s", methodName(t->request.method), t->request.url.c_str(),
                           t->response.error.c_str());
                complete(std::move(t));
                continue;
            }
            // From here `active` owns the Transfer while curl works with its handle.
            active.push_back(std::move(t));
        }

        int running = 0;
        // Does the work that is possible now without waiting; onWrite and onProgress run inside
        // this call.
        curlApi()->curl_multi_perform(multi, &running);
        // A destructor that began during the perform call made the progress callback abort
        // the transfers; those are cancelled, not failed, so their completions are dropped.
        if (stopping_) break;
        int queued = 0;
        while (CURLMsg* msg = curlApi()->curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;  // msg dies with remove_handle
            const CURLcode result = msg->data.result;
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& t) { return t->easy == easy; });
            // The handle has to leave the multi handle before the Transfer's destructor cleans it
            // up.
            curlApi()->curl_multi_remove_handle(multi, easy);
            if (it == active.end()) continue;
            std::unique_ptr<Transfer> t = std::move(*it);
            active.erase(it);
            finish(*t, result);
            complete(std::move(t));
        }
        // Sleeps until there is network activity, a wake-up or 1000 ms have passed.
        if (!stopping_) curlApi()->curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Cancelled: the destructors remove the .part files; the completions are dropped.
    for (auto& t : active) curlApi()->curl_multi_remove_handle(multi, t->easy);
}

// Joins the fields as key=value pairs with "&", percent-encoding both sides. A space becomes
// "%20", not "+": the key "a b" with the value "x&y" gives "a%20b=x%26y". An empty list gives an
// empty string.
std::string HttpClient::formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    auto put = [&out](const std::string& s) {
        // Bytes are read as unsigned, because a negative char shifted right would index before the
        // start of hex. UTF-8 text is encoded byte by byte.
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~') {
                out += char(c);
            } else {
                out += '%';
                // The high half of the byte comes first: "&" is 0x26, so the digits are 2 and 6.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) out += '&';
        first = false;
        put(key);
        out += '=';
        put(value);
    }
    return out;
}

}  // namespace stage
