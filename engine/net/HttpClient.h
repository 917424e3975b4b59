// The HTTP client: asynchronous GET and POST on libcurl, one worker thread per client driving
// every transfer through one curl multi handle, so a slow server never holds up other requests.
//
// send() and downloadToFile() are game thread only (they record {"kind":"http"} in the trace);
// the completion runs later on the game thread, posted through the task queue. Only http and
// https are spoken, redirects are followed within them (at most 5), and a body larger than the
// request's bound aborts the transfer. Destroying a client cancels what is in flight and drops
// those completions; the process-wide instance() lives until the process ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace stage {

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::string tag;                   // handed back in the response
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // raw bytes, sent with POST
    double timeoutSeconds = 15;        // whole transfer
    double connectTimeoutSeconds = 5;
    size_t maxBodyBytes = 8u << 20;  // 8 MiB
};

struct HttpResponse {
    std::string tag;
    long status = 0;         // the HTTP code of the last answer; 0 when nothing answered
    std::string body;        // raw bytes; empty for downloads to a file
    std::string error;       // empty when the transfer completed
    bool succeeded = false;  // transfer completed and 200 <= status < 300
    bool tooLarge = false;   // the body passed maxBodyBytes; the transfer was aborted
};

class HttpClient {
public:
    using Done = std::function<void(const HttpResponse&)>;

    static HttpClient& instance();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request, Done done);

    // GETs `url` into "path.part" and renames that to `path` only after a complete, successful
    // transfer within the size bound; otherwise the .part file is removed and `path` is left as
    // it was. `options` supplies headers, timeouts and the bound (its url and method are ignored).
    void downloadToFile(const std::string& url, const std::string& path, Done done,
                        HttpRequest options = {});

    // application/x-www-form-urlencoded: every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX
    // (upper-case hex), a space included ("%20").
    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

    struct Transfer;  // one request in flight (HttpClient.cpp)

private:
    void enqueue(std::unique_ptr<Transfer> transfer);
    void run();

    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::atomic<bool> stopping_{false};
    void* multi_ = nullptr;  // CURLM*, kept out of the header so game code never sees curl
    std::thread worker_;
};

}  // namespace stage
