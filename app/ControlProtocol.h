// The headless control protocol (docs: shared control-protocol document and
// docs/control-protocol-notes.md): one JSON object per input line, exactly one JSON object
// answer per line, flushed at once. Every input is one a player, the operating system or the
// Java host could produce: touches through the director's input queue, time through frames,
// lifecycle through the application object, host answers through the recording host.
// Game thread only.
#pragma once

#include <rapidjson/document.h>

#include <iosfwd>
#include <memory>
#include <string>

#include "Gestures.h"
#include "Json.h"

namespace stage {
class RecordingHost;
}

namespace pipfuse {

class HeadlessSession;

class ControlProtocol {
public:
    ControlProtocol(HeadlessSession& session, std::shared_ptr<stage::RecordingHost> host);

    // The answer to one input line; `quit` becomes true after {"cmd":"quit"}.
    std::string handle(const std::string& line, bool& quit);
    // Reads lines until end of input or quit; returns the exit status (0).
    int run(std::istream& in, std::ostream& out);

private:
    struct Reply;
    void dispatch(const std::string& cmd, const rapidjson::Value& req, Reply& r);
    void writeState(JsonWriter& w);

    HeadlessSession& session_;
    std::shared_ptr<stage::RecordingHost> host_;
    Gestures gestures_;
};

}  // namespace pipfuse
