/*
 * Drives a headless game session from text: a line holds one JSON request, and the answer is a
 * JSON object that starts with "ok". handle parses the line and passes it to dispatch, which acts
 * on the session, the gestures, the host or the native registry and leaves behind a function that
 * writes the extra reply fields. That function runs only once dispatch has returned, so a failed
 * command yields a plain error object. The argument readers report bad input by throwing
 * ProtocolError. The state writers add their members to an object the caller has already opened.
 */
#include "ControlProtocol.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "BoardModel.h"
#include "DiceShape.h"
#include "GameHallLayer.h"
#include "GameState.h"
#include "HeadlessSession.h"
#include "NativeRegistry.h"
#include "Station.h"
#include "base/JsonReader.h"

using namespace stage;

namespace pipfuse {

namespace {

// Game time a single step may run: a week, far past any real use, so a typo cannot hang the
// session for hours.
constexpr double kMaxStepSeconds = 7 * 24 * 3600.0;
// Upper limit of a drag's "steps", inclusive: 10000 is accepted, 10001 is refused.
constexpr int kMaxDragSteps = 10000;

// A request that cannot be carried out; its message becomes the reply's "error" text. handle
// catches this type and no other, so a new check has to throw it for the client to get an error
// reply.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Null means the member is absent; a member whose value is JSON null still gives a pointer.
// FindMember needs an object, which handle makes sure of before the first call. The pointer is
// good only as long as the request document.
const rapidjson::Value* member(const rapidjson::Value& req, const char* name) {
    auto it = req.FindMember(name);
    return it == req.MemberEnd() ? nullptr : &it->value;
}

// Checks presence only: an explicit null passes here and is refused by the type check of the
// caller.
const rapidjson::Value& required(const rapidjson::Value& req, const char* name) {
    const rapidjson::Value* v = member(req, name);
    if (!v) throw ProtocolError(std::string("missing argument \"") + name + "\"");
    return *v;
}

double number(const rapidjson::Value& req, const char* name) {
    const rapidjson::Value& v = required(req, name);
    // Integers and fractions both count as numbers. The finite check matters to "step", which
    // rounds the value to an integer, something that has no defined result for infinity or NaN.
    if (!v.IsNumber() || !std::isfinite(v.GetDouble()))
        throw ProtocolError(std::string("argument \"") + name + "\" must be a number");
    return v.GetDouble();
}

std::string text(const rapidjson::Value& req, const char* name) {
    const rapidjson::Value& v = required(req, name);
    if (!v.IsString())
        throw ProtocolError(std::string("argument \"") + name + "\" must be a string");
    // Built with the explicit length, so a string with an embedded zero character is not cut short
    // there.
    return std::string(v.GetString(), v.GetStringLength());
}

Vec2 point(const rapidjson::Value& req, const char* name) {
    const rapidjson::Value& v = required(req, name);
    // The order of the tests matters: Size needs an array, and the elements may be indexed only
    // once there are known to be two.
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber() ||
        !std::isfinite(v[0].GetDouble()) || !std::isfinite(v[1].GetDouble()))
        throw ProtocolError(std::string("argument \"") + name +
                            "\" must be an array of two numbers [x, y]");
    return Vec2(float(v[0].GetDouble()), float(v[1].GetDouble()));
}

// When both members are missing the error names just one, and which one is not fixed, since C++
// leaves the order of evaluation of these arguments open.
Vec2 xy(const rapidjson::Value& req) {
    return Vec2(float(number(req, "x")), float(number(req, "y")));
}

// The match is exact and case-sensitive, so "Began" is refused.
TouchPhase phase(const std::string& p) {
    if (p == "began") return TouchPhase::Began;
    if (p == "moved") return TouchPhase::Moved;
    if (p == "ended") return TouchPhase::Ended;
    if (p == "cancelled") return TouchPhase::Cancelled;
    throw ProtocolError(
        "argument \"phase\" must be \"began\", \"moved\", \"ended\" or \"cancelled\"");
}

// There is no default case, so a compiler that checks enum switches can point out a policy added
// later; a value outside the cases gives an empty string.
const char* policyName(ResolutionPolicy p) {
    switch (p) {
        case ResolutionPolicy::FixedHeight:
            return "FixedHeight";
        case ResolutionPolicy::FixedWidth:
            return "FixedWidth";
        case ResolutionPolicy::ShowAll:
            return "ShowAll";
    }
    return "";
}

// Each key must be followed by exactly one value before the next key or the end of the object.
void key(JsonWriter& w, const char* k) { w.Key(k); }

// Adds two members to the object that is open; it starts none of its own.
void writeXY(JsonWriter& w, const Vec2& p) {
    key(w, "x");
    writeNumber(w, p.x);
    key(w, "y");
    writeNumber(w, p.y);
}

}  // namespace

// What a command leaves for its answer. An empty function means the reply is just "ok":true. The
// function runs after dispatch has returned, so it must capture dispatch's locals by value.
struct ControlProtocol::Reply {
    // Writes the fields that follow "ok":true.
    std::function<void(JsonWriter&)> fields;
};

ControlProtocol::ControlProtocol(HeadlessSession& session, std::shared_ptr<RecordingHost> host)
    : session_(session), host_(std::move(host)), gestures_(session) {}

// Answers one request line. quit is only ever set to true here, never cleared, so the caller has
// to start it at false. The command has already taken effect by the time its reply is written.
std::string ControlProtocol::handle(const std::string& rawLine, bool& quit) {
    std::string line = rawLine;
    // getline removes only the line feed, so a line that ended in CR LF still carries the CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    // Starts from an empty buffer with a writer of its own, because w keeps its own nesting state
    // and could not begin a second object cleanly.
    auto fail = [&](const std::string& error) {
        buffer.Clear();
        JsonWriter e(buffer);
        e.StartObject();
        key(e, "ok");
        e.Bool(false);
        key(e, "error");
        writeString(e, error);
        e.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    };

    rapidjson::Document req;
    std::string why;
    // Each of these checks is a precondition of the next: members can be looked up only in an
    // object, and the text can be read only from a string.
    if (!stage::parseJson(line, req, &why)) return fail("not JSON: " + why);
    if (!req.IsObject()) return fail("not a JSON object");
    const rapidjson::Value* cmd = member(req, "cmd");
    if (!cmd) return fail("missing \"cmd\"");
    if (!cmd->IsString()) return fail("\"cmd\" must be a string");
    const std::string name(cmd->GetString(), cmd->GetStringLength());

    Reply reply;
    try {
        dispatch(name, req, reply);
    } catch (const ProtocolError& e) {
        return fail(e.what());
    }
    // Reached only if dispatch did not throw. The reply is still built below, so the client gets
    // an answer to "quit" before the loop stops.
    if (name == "quit") quit = true;
    w.StartObject();
    key(w, "ok");
    w.Bool(true);
    // Commands with nothing to tell leave this empty, and calling an empty std::function would
    // throw.
    if (reply.fields) reply.fields(w);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Carries out one command. Missing or mistyped request members throw before the branch acts, while
// the elements of "args" for "native" are left to the registry to judge. Members a command does
// not use are ignored.
void ControlProtocol::dispatch(const std::string& cmd, const rapidjson::Value& req, Reply& r) {
    // The outer lambda may hold r by reference because it is used only within this call; the inner
    // one outlives the call and therefore copies the flag.
    auto claimedField = [&r](bool claimed) {
        r.fields = [claimed](JsonWriter& w) {
            key(w, "claimed");
            w.Bool(claimed);
        };
    };

    if (cmd == "step") {
        const double seconds = number(req, "seconds");
        if (seconds < 0) throw ProtocolError("argument \"seconds\" must not be negative");
        if (seconds > kMaxStepSeconds)
            throw ProtocolError("argument \"seconds\" is larger than a week of game time");
        // Game time is turned into whole frames at 60 a second, rounded to the nearest: 0.5 gives
        // 30 frames, 0.01 gives 0.6 and so 1, 0.008 gives 0.48 and so none. The week's limit comes
        // to 36,288,000 frames, which fits an int.
        session_.step(int(std::llround(seconds * 60.0)));
        const double t = session_.gameSeconds();
        r.fields = [t](JsonWriter& w) {
            key(w, "t");
            writeNumber(w, t);
        };
    } else if (cmd == "touch") {
        const TouchPhase p = phase(text(req, "phase"));
        const Vec2 at = xy(req);
        // Queued for the next frame: no listener has seen it yet, so there is no claim to tell.
        gestures_.touch(p, at);
    } else if (cmd == "tap") {
        const Vec2 at = xy(req);
        claimedField(gestures_.tap(at));
    } else if (cmd == "drag") {
        const Vec2 from = point(req, "from"), to = point(req, "to");
        int steps = 10;
        if (const rapidjson::Value* s = member(req, "steps")) {
            // IsInt is false for 5.0 and for values beyond 32 bits, so GetInt is reached only with
            // a value it can return.
            if (!s->IsInt() || s->GetInt() < 0 || s->GetInt() > kMaxDragSteps)
                throw ProtocolError("argument \"steps\" must be an integer from 0 to " +
                                    std::to_string(kMaxDragSteps));
            steps = s->GetInt();
        }
        claimedField(gestures_.drag(from, to, steps));
    } else if (cmd == "drop") {
        const std::string k = text(req, "key");
        const Gestures::Drop result = gestures_.drop(k);
        if (result == Gestures::Drop::NoPiece) throw ProtocolError("no tray piece to drop");
        if (result == Gestures::Drop::NoStation)
            throw ProtocolError("no station \"" + k + "\" on the board");
        // A drop the game turns down is not a protocol error: the reply has "ok":true with
        // "placed":false. Only a missing piece or station makes the request fail.
        const bool placed = result == Gestures::Drop::Placed;
        r.fields = [placed](JsonWriter& w) {
            key(w, "placed");
            w.Bool(placed);
        };
    } else if (cmd == "rotate") {
        DiceShape* piece = trayPiece(runningPlayLayer());
        if (!piece) throw ProtocolError("no tray piece to rotate");
        // Turning is a tap on the piece, so the reply tells whether the touch was claimed, not how
        // the piece now lies; "state" shows its orientation.
        claimedField(gestures_.tap(piece->getWorldPosition()));
    } else if (cmd == "press") {
        const std::string selector = text(req, "selector");
        Button* button = findButton(selector);
        if (!button)
            throw ProtocolError("no visible, enabled button bound to \"" + selector + "\"");
        gestures_.press(button);
    } else if (cmd == "background") {
        session_.background();
    } else if (cmd == "foreground") {
        session_.foreground();
    } else if (cmd == "event") {
        const std::string name = text(req, "name");
        Director::instance().getEventDispatcher().dispatchCustomEvent(name);
    } else if (cmd == "native") {
        const std::string name = text(req, "name");
        ValueVector args;
        // "args" may be left out, which calls the method with an empty list.
        if (const rapidjson::Value* a = member(req, "args")) {
            if (!a->IsArray()) throw ProtocolError("argument \"args\" must be an array");
            args = toValue(*a).asArray();
        }
        std::string error;
        const NativeRegistry::Result result = NativeRegistry::call(name, args, &error);
        // The same two results count as failures as in forward of the JNI natives; the others are
        // answered with a plain "ok".
        if (result == NativeRegistry::Result::Unknown ||
            result == NativeRegistry::Result::BadArguments)
            throw ProtocolError(error);
    } else if (cmd == "answer") {
        const std::string cls = text(req, "class"), method = text(req, "method");
        const rapidjson::Value& v = required(req, "returns");
        // Null, arrays and objects are refused as return values.
        if (!v.IsBool() && !v.IsNumber() && !v.IsString())
            throw ProtocolError("argument \"returns\" must be a bool, a number or a string");
        host_->answer(cls, method, toValue(v));
    } else if (cmd == "state") {
        // Nothing is captured but this, so the state is read while the reply is being written,
        // still inside the same handle call.
        r.fields = [this](JsonWriter& w) { writeState(w); };
    } else if (cmd == "trace") {
        size_t dropped = 0;
        std::vector<Value> entries = Trace::take(&dropped);
        r.fields = [entries = std::move(entries), dropped](JsonWriter& w) {
            key(w, "entries");
            w.StartArray();
            for (const Value& e : entries) writeValue(w, e);
            w.EndArray();
            // Written only when it is not zero, so a client should read a missing "dropped" as
            // none.
            if (dropped) {
                key(w, "dropped");
                w.Uint64(dropped);
            }
        };
    } else if (cmd == "view") {
        View* view = Director::instance().getView();
        if (!view) throw ProtocolError("no view");
        const Size frame = view->getFrameSize(), design = view->getDesignResolutionSize();
        const ResolutionPolicy policy = view->getResolutionPolicy();
        r.fields = [frame, design, policy](JsonWriter& w) {
            key(w, "frame");
            w.StartArray();
            writeNumber(w, frame.width);
            writeNumber(w, frame.height);
            w.EndArray();
            key(w, "design");
            w.StartArray();
            writeNumber(w, design.width);
            writeNumber(w, design.height);
            w.EndArray();
            key(w, "policy");
            w.String(policyName(policy));
        };
    } else if (cmd == "quit") {
        // Answered by the caller; no lifecycle notification.
    } else {
        throw ProtocolError("unknown command \"" + cmd + "\"");
    }
}

// --- the state document, part by part ----------------------------------------------------------

namespace {

// The texts the labels hold, as distinct from the "score" number that writeState takes from the
// game state. The score label hangs on GameState rather than on the layer, so it too is reported
// only while there is a play layer.
void writeLabels(JsonWriter& w, GameHallLayer* layer) {
    GameState* gs = GameState::getInstance();
    key(w, "scoreLabel");
    if (Label* l = layer ? gs->scoreLabel.get() : nullptr)
        writeString(w, l->getString());
    else
        w.Null();
    key(w, "bestScoreLabel");
    if (Label* l = layer ? layer->bestScoreLabel : nullptr)
        writeString(w, l->getString());
    else
        w.Null();
}

void writeTray(JsonWriter& w, GameHallLayer* layer) {
    key(w, "tray");
    DiceShape* piece = trayPiece(layer);
    if (!piece) {
        w.Null();
        return;
    }
    w.StartObject();
    key(w, "kind");
    w.Int(piece->getShapeKind());
    key(w, "top");
    w.Int(piece->getTopColorType());
    key(w, "down");
    // Only kind 2 has a second die; for other kinds "down" is written as 0 so that the member is
    // present either way.
    w.Int(piece->getShapeKind() == 2 ? piece->getDownColrType() : 0);
    key(w, "orientation");
    writeString(w, piece->getNowRotiType());
    key(w, "landed");
    w.Bool(piece->isLanded());
    writeXY(w, piece->getWorldPosition());
    w.EndObject();
}

void writeStations(JsonWriter& w, GameHallLayer* layer) {
    key(w, "stations");
    w.StartArray();
    if (layer) {
        for (const auto& ws : layer->stations) {
            Station* s = ws.get();
            // An entry may no longer lead to a station; it is left out, so the array can be
            // shorter than the layer's list.
            if (!s) continue;
            w.StartObject();
            key(w, "key");
            writeString(w, s->getmKey());
            key(w, "tag");
            w.Int(s->getTag());
            key(w, "occupied");
            w.Bool(s->getStationType());
            key(w, "hasFriend");
            w.Bool(s->getHasFriend());
            writeXY(w, s->getWorldPosition());
            w.EndObject();
        }
    }
    w.EndArray();
}

// Every child named by a station key, leaving or not, sorted by name.
void writeDice(JsonWriter& w, GameHallLayer* layer) {
    key(w, "dice");
    w.StartArray();
    if (layer) {
        std::vector<Node*> dice;
        for (const auto& c : layer->getChildren())
            if (BoardModel::keyOfText(c->getName()) != BoardModel::kNoKey) dice.push_back(c.get());
        // Several children can share a name, for instance while one is leaving, and the stable
        // sort keeps those in child order. Names compare as text.
        std::stable_sort(dice.begin(), dice.end(),
                         [](Node* a, Node* b) { return a->getName() < b->getName(); });
        for (Node* d : dice) {
            w.StartObject();
            key(w, "name");
            writeString(w, d->getName());
            key(w, "tag");
            w.Int(d->getTag());
            writeXY(w, d->getWorldPosition());
            key(w, "z");
            w.Int(d->getLocalZOrder());
            w.EndObject();
        }
    }
    w.EndArray();
}

// Lists names in child order, repeats included; the dice appear here as well, and unnamed children
// are left out.
void writeChildren(JsonWriter& w, GameHallLayer* layer) {
    key(w, "children");
    w.StartArray();
    if (layer)
        for (const auto& c : layer->getChildren())
            if (!c->getName().empty()) writeString(w, c->getName());
    w.EndArray();
}

// Reads GameState alone, so this object is filled in even when no play layer is running.
void writeGameRecord(JsonWriter& w) {
    GameState* gs = GameState::getInstance();
    key(w, "game");
    w.StartObject();
    key(w, "tutorialStep");
    w.Int(gs->tutorialStep);
    key(w, "duckPercent");
    writeNumber(w, gs->duckPercent);
    key(w, "nextSingleValue");
    w.Int(gs->nextSingleValue);
    key(w, "rotationEnabled");
    w.Bool(gs->rotationEnabled);
    key(w, "firstPieceBuilt");
    w.Bool(gs->firstPieceBuilt);
    key(w, "duckLeadActive");
    w.Bool(gs->duckLeadActive);
    key(w, "isNewBest");
    w.Bool(gs->isNewBest);
    key(w, "playSeconds");
    w.Int(gs->playSeconds);
    key(w, "ratingDue");
    w.Bool(gs->ratingDue);
    key(w, "ratingShowPending");
    w.Bool(gs->ratingShowPending);
    key(w, "interCount");
    w.Int(gs->interCount);
    key(w, "pendingTopValue");
    w.Int(gs->pendingTopValue);
    key(w, "pendingDownValue");
    w.Int(gs->pendingDownValue);
    key(w, "firstSceneOfLaunch");
    w.Bool(gs->firstSceneOfLaunch);
    w.EndObject();
}

// Without a play layer the member is null, whereas the station, dice and child lists are then
// empty arrays.
void writeLayerFields(JsonWriter& w, GameHallLayer* layer) {
    key(w, "layer");
    if (!layer) {
        w.Null();
        return;
    }
    w.StartObject();
    key(w, "hintBudget");
    w.Int(layer->hintBudget);
    key(w, "lowSpace");
    w.Bool(layer->lowSpace);
    key(w, "rescueOffered");
    w.Bool(layer->rescueOffered);
    key(w, "breakSoundReady");
    w.Bool(layer->breakSoundReady);
    w.EndObject();
}

}  // namespace

// Adds the whole state to the reply object already opened by handle. The layer is looked up once
// and handed to every part, so they all describe the same one, or all see that there is none.
void ControlProtocol::writeState(JsonWriter& w) {
    GameHallLayer* layer = runningPlayLayer();
    key(w, "t");
    writeNumber(w, session_.gameSeconds());
    key(w, "clock");
    w.Int64(Clock::nowSeconds());
    key(w, "scene");
    if (Scene* s = Director::instance().getRunningScene())
        w.String(s->kindName());
    else
        w.Null();
    key(w, "score");
    w.Int(GameState::getInstance()->score);
    writeLabels(w, layer);
    writeTray(w, layer);
    writeStations(w, layer);
    writeDice(w, layer);
    writeChildren(w, layer);
    writeGameRecord(w);
    writeLayerFields(w, layer);
    key(w, "store");
    writeValue(w, Value(Settings::instance().all()));
}

// Serves requests until "quit" or the end of the input, and returns 0 in both cases. A last line
// without a line feed is still handled.
int ControlProtocol::run(std::istream& in, std::ostream& out) {
    std::string line;
    bool quit = false;
    while (!quit && std::getline(in, line)) {
        out << handle(line, quit) << '\n';
        // Flushed after each reply, since a client that waits for the answer before sending its
        // next request would otherwise stall on buffered output.
        out.flush();
    }
    return 0;
}

}  // namespace pipfuse
