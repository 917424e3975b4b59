// Control-protocol sessions: each input is a run of lines handed to one launched game, as a
// caller on standard input would send them. Every answer must be one valid UTF-8 JSON object
// with a boolean "ok". The session lives across inputs (a launch costs more than thousands of
// lines); `quit` is answered and ignored. Steps longer than a few seconds and drags of many
// steps are passed over: they are game time, not input, and would only slow the search.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ControlProtocol.h"
#include "FuzzWorld.h"
#include "HeadlessSession.h"

namespace {

constexpr double kMaxSeconds = 3;
constexpr int kMaxSteps = 60;
constexpr unsigned kParse = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

bool tooSlow(const std::string& line) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseIterativeFlag>(line.c_str(), line.size());
    if (d.HasParseError() || !d.IsObject()) return false;
    auto s = d.FindMember("seconds");
    if (s != d.MemberEnd() && s->value.IsNumber() && s->value.GetDouble() > kMaxSeconds)
        return true;
    auto n = d.FindMember("steps");
    return n != d.MemberEnd() && n->value.IsNumber() && n->value.GetDouble() > kMaxSteps;
}

struct Session {
    Session() {
        fuzz::World& world = fuzz::World::get();
        stage::Trace::setEnabled(true);
        host = std::make_shared<stage::RecordingHost>(std::make_shared<stage::NullHost>());
        pipfuse::SessionOptions o;
        o.dataDir = (world.dir() / "session").string();
        o.resourceDir = PIPFUSE_BINARY_DIR "/resources";
        o.clock = 1766400000;
        o.entropy = 5;
        session = std::make_unique<pipfuse::HeadlessSession>(o, host);
        if (!session->launch()) std::abort();
        protocol = std::make_unique<pipfuse::ControlProtocol>(*session, host);
    }
    std::shared_ptr<stage::RecordingHost> host;
    std::unique_ptr<pipfuse::HeadlessSession> session;
    std::unique_ptr<pipfuse::ControlProtocol> protocol;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session* s = new Session();  // kept to the end, as the process is
    const std::string input(fuzz::bytes(data, size));
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (tooSlow(line)) continue;
        bool quit = false;
        const std::string answer = s->protocol->handle(line, quit);
        rapidjson::Document d;
        d.Parse<kParse>(answer.c_str(), answer.size());
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("ok") || !d["ok"].IsBool()) {
            std::fprintf(
                stderr, "bad answer (%s) to a line of %zu bytes: %.300s\n",
                d.HasParseError() ? rapidjson::GetParseError_En(d.GetParseError()) : "shape",
                line.size(), answer.c_str());
            std::abort();
        }
    }
    // A frame follows input, as in a running game. Its end drains the release pool: what the
    // lines made and dropped is freed here, not left in the pool for the exit leak check.
    s->session->step(1);
    return 0;
}
