// The HTTP client against a real server on loopback (tests/fixtures/http_server.py, on a port
// the system picks).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <tuple>

#include "base/Trace.h"
#include "fixtures/TestSupport.h"
#include "net/HttpClient.h"
#include "runtime/TaskQueue.h"

using stage::HttpRequest;
using stage::HttpResponse;
using stage::TaskQueue;
using stage::Trace;
using stage::Value;
using testsupport::drainUntil;

namespace {

// Checks the HTTP client end to end against one Python server that the whole suite shares. Each
// test gets its own client_, builds a request with get() and passes it to fetch() or download(),
// which start the transfer and then drain the task queue until the completion has run. That
// draining is essential: the client posts completions to TaskQueue, and they run only on the
// thread that drains it. Inside the tests the bare name HttpClient means this fixture, so the
// class under test is always written stage::HttpClient.
class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        const std::string portFile = *dir_ / "port";
        pid_ = testsupport::spawn({"python3", testsupport::fixture("http_server.py"), portFile});
        ASSERT_GT(pid_, 0) << "cannot start python3";
        // The port file doubles as the ready signal. Its whole text is appended to base_, so it
        // must hold nothing but the port number.
        ASSERT_TRUE(drainUntil([&] { return std::filesystem::exists(portFile); }))
            << "the test server did not start";
        base_ = "http://127.0.0.1:" + testsupport::readFile(portFile);
    }
    static void TearDownTestSuite() {
        // pid_ stays at -1 if setup never got as far as spawning, and kill(-1) would signal every
        // process this user may signal. waitpid reaps the child, so the server is gone before its
        // directory is deleted.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        delete dir_;
    }

    // The path is appended unchanged, so it must start with a slash and already be encoded.
    static HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = base_ + path;
        return r;
    }

    // Sends and waits for the completion on this (the game) thread.
    static HttpResponse fetch(stage::HttpClient& client, HttpRequest request) {
        // Null means the completion has not run, which keeps "no answer" distinct from an answer
        // that reports failure.
        std::shared_ptr<HttpResponse> got;
        client.send(std::move(request),
                    [&got](const HttpResponse& r) { got = std::make_shared<HttpResponse>(r); });
        EXPECT_TRUE(drainUntil([&] { return got != nullptr; })) << "no completion";
        // EXPECT_TRUE does not end the function, so a wait that ran out still gets here. The
        // default response then lets the caller's checks go on without dereferencing null.
        return got ? *got : HttpResponse{};
    }

    // Same wait as fetch(), but the body goes to a file. The options carry the settings beyond the
    // address, such as the tag or the body bound; url is passed on its own.
    static HttpResponse download(stage::HttpClient& client, const std::string& url,
                                 const std::string& path, HttpRequest options = {}) {
        std::shared_ptr<HttpResponse> got;
        client.downloadToFile(
            url, path, [&got](const HttpResponse& r) { got = std::make_shared<HttpResponse>(r); },
            std::move(options));
        EXPECT_TRUE(drainUntil([&] { return got != nullptr; })) << "no completion";
        return got ? *got : HttpResponse{};
    }

    // Static because gtest runs the suite setup and teardown without a fixture object.
    static inline testsupport::TempDir* dir_ = nullptr;
    static inline pid_t pid_ = -1;
    static inline std::string base_;
    stage::HttpClient client_;
};

// Byte i is i modulo 256, so the sequence wraps: pattern(256) holds each byte value once, zero
// included, and pattern(70000) ends in 69999 & 255 = 111. A lost, repeated or shifted byte shows
// up in the comparison, as does a body cut at a zero byte.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i & 255);
    return s;
}

// A 404 still delivers its body but does not count as success, and a redirect reports the status
// of the page it ends on.
TEST_F(HttpClient, GetAnswers) {
    struct Case {
        std::string path;
        long status;
        bool succeeded;
        std::string body;
    } cases[] = {
        {"/ok", 200, true, "hello pipfuse"},
        {"/missing", 404, false, "not here"},
        {"/bytes", 200, true, pattern(256)},
        {"/redirect?to=/ok", 200, true, "hello pipfuse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest r = get(c.path);
        r.tag = "tag " + c.path;
        HttpResponse resp = fetch(client_, r);
        EXPECT_EQ(resp.tag, r.tag);
        EXPECT_EQ(resp.status, c.status);
        EXPECT_EQ(resp.succeeded, c.succeeded);
        EXPECT_EQ(resp.body, c.body);
        EXPECT_FALSE(resp.tooLarge);
    }
}

TEST_F(HttpClient, CompletionRunsOnlyWhenTheGameThreadDrains) {
    // Empties the queue of earlier leftovers, so that a pending count above zero can only come
    // from the request below.
    TaskQueue::instance().drain();
    bool called = false;
    std::thread::id ranOn;
    client_.send(get("/ok"), [&](const HttpResponse&) {
        called = true;
        ranOn = std::this_thread::get_id();
    });
    // Wait, without draining, until the worker has posted the completion: it must not have run.
    for (int i = 0; i < 12000 && TaskQueue::instance().pending() == 0; ++i) {
        // At most 12000 rounds of 5 ms, about 60 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(TaskQueue::instance().pending(), 0u) << "no completion was posted";
    EXPECT_FALSE(called) << "ran before the drain";
    ASSERT_TRUE(drainUntil([&] { return called; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The status is whatever arrived before the failure, so it cannot stand in for succeeded. The
// timeout strikes before any header (0), the cut body comes after a good header (200), and the
// redirect loop ends on its last hop (302).
TEST_F(HttpClient, FailedTransfersReportNoSuccess) {
    HttpRequest slow = get("/slow?s=30");
    slow.timeoutSeconds = 0.5;
    struct Case {
        const char* what;
        HttpRequest request;
        long status;
    } cases[] = {
        {"timeout", slow, 0},
        {"closed mid-body", get("/short"), 200},
        {"endless redirects", get("/loop"), 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponse resp = fetch(client_, c.request);
        EXPECT_FALSE(resp.succeeded);
        EXPECT_EQ(resp.status, c.status);
        EXPECT_FALSE(resp.error.empty());
        EXPECT_FALSE(resp.tooLarge);
    }
}

TEST_F(HttpClient, NoServerGivesStatusZero) {
    // A port that was just free: bind, read it, close.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system to pick one, and getsockname reads back which. The socket
    // never listens, so after close a connection to that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ok";
    HttpResponse resp = fetch(client_, r);
    EXPECT_FALSE(resp.succeeded);
    EXPECT_EQ(resp.status, 0);
    EXPECT_FALSE(resp.error.empty());
}

TEST_F(HttpClient, OnlyHttpAndHttpsAreSpoken) {
    // The second case starts as permitted http and changes scheme on the redirect, so the
    // restriction has to hold for each hop and not just for the first URL.
    const std::string cases[] = {
        "file:///etc/passwd",
        base_ + "/redirect?to=file:///etc/passwd",
        "ftp://127.0.0.1/x",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        HttpRequest r;
        r.url = url;
        HttpResponse resp = fetch(client_, r);
        EXPECT_FALSE(resp.succeeded);
        // "root:" is how a passwd file typically begins; finding it would mean the local file had
        // been read.
        EXPECT_EQ(resp.body.find("root:"), std::string::npos);
        EXPECT_FALSE(resp.error.empty());
    }
}

TEST_F(HttpClient, PostSendsBodyAndHeaders) {
    HttpRequest r = get("/echo");
    r.method = HttpRequest::Method::Post;
    // The length is given because a plain literal would stop at the zero byte and send 3 bytes
    // instead of 8.
    r.body = std::string("bin\0ary\xff", 8);
    r.headers = {"Content-Type: application/octet-stream", "X-Pipfuse: 7"};
    HttpResponse resp = fetch(client_, r);
    EXPECT_TRUE(resp.succeeded);
    // The server echoes the two headers, a blank line and then the body it received. A header that
    // was not sent leaves its value empty, as in the form case below.
    EXPECT_EQ(resp.body, "content-type: application/octet-stream\nx-pipfuse: 7\n\n" + r.body);

    // Without a content type a POST is a form, which is what the ad server reads.
    HttpRequest form = get("/echo");
    form.method = HttpRequest::Method::Post;
    form.body = stage::HttpClient::formEncode({{"action", "show"}, {"ad_id", "17"}});
    resp = fetch(client_, form);
    EXPECT_TRUE(resp.succeeded);
    EXPECT_EQ(resp.body,
              "content-type: application/x-www-form-urlencoded\nx-pipfuse: \n\n"
              "action=show&ad_id=17");
}

TEST_F(HttpClient, BodyBeyondTheBoundAborts) {
    struct Case {
        std::string path;
        size_t bound;
        bool tooLarge;
    } cases[] = {
        {"/large?n=1000", 1000, false},      // exactly the bound is fine
        {"/large?n=1001", 1000, true},       // refused on the announced length
        {"/stream?n=300000", 100000, true},  // no length: cut off while receiving
        {"/stream?n=100000", 100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest r = get(c.path);
        r.maxBodyBytes = c.bound;
        HttpResponse resp = fetch(client_, r);
        EXPECT_EQ(resp.tooLarge, c.tooLarge);
        EXPECT_EQ(resp.succeeded, !c.tooLarge);
        if (c.tooLarge) {
            // A refused body is dropped whole; the caller never sees the part that had already
            // arrived.
            EXPECT_TRUE(resp.body.empty());
        } else {
            // In both accepted cases n equals the bound, so this is the complete body.
            EXPECT_EQ(resp.body, pattern(c.bound));
        }
    }
}

// The slow answer takes 60 seconds and its own timeout is 120, while the wait below ends at 45. If
// the ten quick requests queued behind the slow one, the wait would run out first.
TEST_F(HttpClient, SlowServerDoesNotHoldUpOthers) {
    bool slowDone = false;
    HttpRequest slow = get("/slow?s=60");
    slow.timeoutSeconds = 120;
    client_.send(slow, [&](const HttpResponse&) { slowDone = true; });
    int done = 0;
    for (int i = 0; i < 10; ++i) {
        // Completions run on this thread during the drain, so the counter needs no lock.
        client_.send(get("/ok"), [&](const HttpResponse& r) { done += r.succeeded ? 1 : 0; });
    }
    EXPECT_TRUE(drainUntil([&] { return done == 10; }, std::chrono::seconds(45)));
    EXPECT_FALSE(slowDone);
}

TEST_F(HttpClient, DestructionCancelsTransfersAndDropsTheirCompletions) {
    testsupport::TempDir dir;
    bool called = false;
    auto client = std::make_unique<stage::HttpClient>();
    HttpRequest slow = get("/slow?s=60");
    slow.timeoutSeconds = 120;
    client->send(slow, [&](const HttpResponse&) { called = true; });
    client->downloadToFile(
        base_ + "/slow?s=60", dir / "f.bin", [&](const HttpResponse&) { called = true; }, slow);
    // The partial file proves the download has really begun; without this wait, its absence at the
    // end would prove nothing.
    ASSERT_TRUE(drainUntil([&] { return std::filesystem::exists(dir / "f.bin.part"); }));
    // Destroying on another thread lets the test time it. The 45 second limit is below the
    // server's 60, so a destructor that waited for the answer would be caught.
    auto destroyed = std::async(std::launch::async, [&] { client.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(45)), std::future_status::ready)
        << "the destructor waits for the server";
    // Runs whatever is still queued, so a completion posted before the cancellation would show up
    // in called.
    TaskQueue::instance().drain();
    EXPECT_FALSE(called);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.bin.part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));
}

// Data is written to the name plus ".part" and takes the final name only on success. Each failure
// is tried twice: with no file under the final name, where none may appear, and over the finished
// 70000-byte file, which must keep its content.
TEST_F(HttpClient, DownloadRenamesOnlyACompleteFile) {
    testsupport::TempDir dir;
    const std::string path = dir / "ad.zip";
    HttpResponse ok = download(client_, base_ + "/large?n=70000", path);
    EXPECT_TRUE(ok.succeeded);
    // The bytes went to the file, so the response carries none.
    EXPECT_TRUE(ok.body.empty());
    EXPECT_EQ(testsupport::readFile(path), pattern(70000));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    HttpRequest bounded;
    bounded.maxBodyBytes = 1000;
    struct Case {
        std::string path;
        HttpRequest options;
    } failures[] = {
        {"/missing", {}},
        {"/short", {}},
        {"/large?n=5000", bounded},
        {"/stream?n=300000", bounded},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        const std::string fresh = dir / "fresh.bin";
        HttpResponse resp = download(client_, base_ + c.path, fresh, c.options);
        EXPECT_FALSE(resp.succeeded);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_FALSE(std::filesystem::exists(fresh + ".part"));
        // A file already under the final name stays as it was.
        resp = download(client_, base_ + c.path, path, c.options);
        EXPECT_FALSE(resp.succeeded);
        EXPECT_EQ(testsupport::readFile(path), pattern(70000));
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }

    // The client does not create missing directories; the failure arrives through the completion
    // with an error text.
    HttpResponse nowhere = download(client_, base_ + "/ok", dir / "no/such/dir/f.bin");
    EXPECT_FALSE(nowhere.succeeded);
    EXPECT_FALSE(nowhere.error.empty());
}

TEST_F(HttpClient, RequestsAreTraced) {
    Trace::setEnabled(true);
    // Discards entries recorded so far, so that exactly the three requests below are counted.
    Trace::take();
    HttpRequest post = get("/echo");
    post.method = HttpRequest::Method::Post;
    post.tag = "upToServer";
    testsupport::TempDir dir;
    HttpRequest getCcbi;
    getCcbi.tag = "GET CCBI";
    // A null completion is accepted; the request is still sent and traced.
    client_.send(get("/ok"), nullptr);
    client_.send(post, nullptr);
    client_.downloadToFile(base_ + "/ok", dir / "0.zip", nullptr, getCcbi);
    // Taken without draining first: entries are recorded during the send calls, in call order, and
    // do not depend on the outcome.
    std::vector<Value> entries = Trace::take();
    Trace::setEnabled(false);
    ASSERT_EQ(entries.size(), 3u);
    const std::tuple<const char*, std::string, const char*> expected[] = {
        {"GET", base_ + "/ok", ""},
        {"POST", base_ + "/echo", "upToServer"},
        {"GET", base_ + "/ok", "GET CCBI"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [method, url, tag] = expected[i];
        EXPECT_EQ(entries[i]["kind"].asString(), "http");
        EXPECT_EQ(entries[i]["method"].asString(), method);
        EXPECT_EQ(entries[i]["url"].asString(), url);
        EXPECT_EQ(entries[i]["tag"].asString(), tag);
        EXPECT_EQ(entries[i].asDict().size(), 5u);  // t, kind, method, url, tag
    }
    // With no completion to wait for, the finished file is the signal. The local dir is destroyed
    // before the member client_, so the download has to be over by then.
    ASSERT_TRUE(drainUntil([&] { return std::filesystem::exists(dir / "0.zip"); }));
}

// Keys and values are escaped alike, byte by byte, and fields keep their order. Letters, digits
// and "-._~" pass through; a space becomes %20 rather than "+", and a literal "+" becomes %2B. The
// two UTF-8 bytes C3 A9 give %C3%A9, and an empty key or value still keeps its "=".
TEST_F(HttpClient, FormEncode) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::pair<Fields, std::string> cases[] = {
        {{}, ""},
        {{{"a", "b"}}, "a=b"},
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{{"", ""}, {"k", ""}}, "=&k="},
        {{{"q", "a b"}}, "q=a%20b"},
        {{{"k&=", "+%?/"}}, "k%26%3D=%2B%25%3F%2F"},
        {{{"safe", "AZaz09-._~"}}, "safe=AZaz09-._~"},
        {{{"size", "(640.000000,1388.000000)"}}, "size=%28640.000000%2C1388.000000%29"},
        {{{"u", "\xc3\xa9"}}, "u=%C3%A9"},
        {{{"z", std::string("\0\x7f", 2)}}, "z=%00%7F"},
    };
    for (const auto& [fields, want] : cases) EXPECT_EQ(stage::HttpClient::formEncode(fields), want);
}

}  // namespace
