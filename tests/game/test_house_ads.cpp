// House ads end to end with real parts: a loopback server (tests/fixtures/house_ad_server.py)
// serves the configuration and real zip archives made at test time (tests/fixtures/make_zip.py)
// whose layouts are real layout files; the game asks through the host, downloads with the
// engine's HTTP client, has the archives checked by the desktop host's SHA-256 check, unpacks
// them, shows interstitials and icon lists on real touches, and the server records the reports.
// The writable directory is <scratch>/w, so anything else appearing in <scratch> was written
// outside it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>

#include <filesystem>
#include <set>

#include "AdSettings.h"
#include "AdUtil.h"
#include "AudioCtrl.h"
#include "DesktopHouseAds.h"
#include "HouseAdLayout.h"
#include "InterInstance.h"
#include "InterLayer.h"
#include "NativeRegistry.h"
#include "QvIcon.h"
#include "QvInterUtils.h"
#include "Sha256.h"
#include "SpecialEfficiency.h"
#include "game/GameTestSupport.h"

namespace fs = std::filesystem;
using namespace stage;
using testsupport::drainUntil;

namespace {

// A life time is the clock's time minus this, so one taken while the clock still reads kEpoch is
// 1000, the "1000" the configuration test expects among the request's arguments. SetUp stores it
// as "firstUp".
constexpr int64_t kFirstUp = gametest::kEpoch - 1000;

// The Java host as far as house ads go: identity answered at once (inside the call, as a host
// may), qvinter/InitDataUtil served by the desktop host's house-ad part.
class TestHost : public HostBridge {
public:
    // The house-ad part gets every call first and ends it when it handles it. Identity questions
    // are answered through the registered callbacks before this returns, so callers must cope with
    // a callback that runs inside their own call. Anything else gets the default for its
    // signature. The user id holds a space, an ampersand and an equals sign on purpose, so that a
    // report body without percent encoding would differ from expectedBody.
    Value callStatic(const std::string& classPath, const std::string& method,
                     const std::string& signature, const ValueVector& args) override {
        Value result;
        if (DesktopHouseAds::handle(classPath, method, args, result)) return result;
        if (classPath == "qvinter/localInfoUtil") {
            if (method == "getlocalInfo")
                NativeRegistry::call(
                    "placeInfoCallBack",
                    {Value("en"), Value("US"), Value("u 1&x=y"), Value("org.pipfuse.test")});
            else if (method == "getGgId")
                NativeRegistry::call("GgIdCallBack", {Value("gaid-42")});
            else if (method == "getRandomUdidAndPackName")
                NativeRegistry::call("udidCallBack", {Value("sign-" + std::to_string(++signs))});
        }
        return defaultFor(signature);
    }
    // Numbers the signs handed out, "sign-1", "sign-2" and so on, so a report body tells which
    // request its sign came from. A show and the click on the same ad are expected to carry the
    // same one.
    int signs = 0;
};

// One file inside an archive: its name as stored in the zip, which may climb out with "../", and
// its content.
struct Entry {
    std::string name, data;
};

// One position of the configuration. The fields are spread over four parallel arrays by column(),
// and the position's index in them is what doshowInter and readyAds work with, not the id.
struct Ad {
    std::string url, check, name, id;
};

// One report as the server wrote it to reports.jsonl, the body still percent-encoded.
struct Report {
    std::string contentType, body;
};

// The hidden label bound as "urlget" carries the link that the store button opens, and it names
// the ad, so a test can tell whose link was opened. The "close" sequence scales the node whose id
// is also "close" and lasts 0.4 s, less than the 0.5 s after which the layer must be gone. The
// buttons act on "upInside", so a touch down alone must do nothing.
std::string interstitialLayout(const std::string& name, const std::string& storeLink = "") {
    const std::string link =
        storeLink.empty() ? "market://details?id=org.example." + name : storeLink;
    return R"({"root": {"class": "InterLayer", "children": [
        {"class": "Sprite", "picture": "ad_interstitial.png", "position": [320, 760]},
        {"class": "Label", "member": "urlget", "font": "Font1.fnt", "text": ")" +
           link + R"(", "visible": false},
        {"class": "Button", "id": "close", "normal": "btn_close.png", "handler": "onCloseClick",
         "events": "upInside", "position": [580, 1250]},
        {"class": "Button", "normal": "btn_download.png", "handler": "onDownloadClick",
         "events": "upInside", "position": [320, 420]}]},
      "sequences": [{"name": "close", "duration": 0.4,
        "tracks": [{"node": "close", "property": "scale", "keyframes": [{"time": 0, "value": 1}, {"time": 0.4, "value": 0}]}]}]})";
}

// The picture sits in the middle of the 100 by 100 icon and is bound as btnSp, the node the tests
// aim their taps at.
std::string iconLayout() {
    return R"({"root": {"class": "QvIcon", "size": [100, 100], "children": [
        {"class": "Sprite", "member": "btnSp", "picture": "ad_icon.png", "position": [50, 50]},
        {"class": "Node", "member": "tag"}]}})";
}

// The file names carry the ad's name, which is how the game finds the layouts once they are
// unpacked. The interstitial comes first: the layout test overwrites entry 0 and relies on that
// order.
std::vector<Entry> adEntries(const std::string& name) {
    return {{"QvInterstitialAd_" + name + ".ccbi", interstitialLayout(name)},
            {"QvIconAd_" + name + ".ccbi", iconLayout()}};
}

// Depth first, the root included; null when no button has this handler. The search goes by handler
// because the download button has no id in the layout.
Node* findButton(Node* root, const std::string& handler) {
    if (auto* b = dynamic_cast<Button*>(root); b && b->getHandlerName() == handler) return b;
    for (const auto& c : root->getChildren())
        if (Node* n = findButton(c.get(), handler)) return n;
    return nullptr;
}

// The middle is taken in the node's own space and then converted, so the scroll offset and the
// positions of all parents are accounted for. The result holds only until the node or its list
// moves.
Vec2 worldCentre(Node* n) {
    const Size s = n->getContentSize();
    return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

// The server process, its directory and its address are static and live for the whole suite; the
// writable directory, the host and the game's ad state are made anew for each test.
class HouseAds : public gametest::GameTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        fs::create_directories(*dir_ / "root");
        const std::string portFile = *dir_ / "port";
        // The server is given the port file, the directory it serves and the file it logs reports
        // to. The port file's appearance is the sign that it is up, and its text is the port, so
        // no fixed port has to be free on the machine.
        pid_ = testsupport::spawn({"python3", testsupport::fixture("house_ad_server.py"), portFile,
                                   *dir_ / "root", *dir_ / "reports.jsonl"});
        ASSERT_GT(pid_, 0) << "cannot start python3";
        ASSERT_TRUE(drainUntil([&] { return fs::exists(portFile); }))
            << "the house-ad server did not start";
        base_ = "http://127.0.0.1:" + testsupport::readFile(portFile);
    }
    static void TearDownTestSuite() {
        // The guard matters: pid_ is -1 until the server has started, and kill with -1 would
        // signal every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        // Only after waitpid, because the running server still writes its reports into this
        // directory.
        delete dir_;
    }

    // The base class goes first, since it provides the scratch directory used right below. The old
    // instance and the ad globals are cleared before getInstance() at the end, or a test would
    // begin with the positions of the one before.
    void SetUp() override {
        GameTest::SetUp();
        writable = data / "w";
        fs::create_directories(writable);
        FileUtils& files = FileUtils::instance();
        files.setWritablePath(writable);
        std::vector<std::string> paths = files.searchPaths();
        // Unpacked layouts are looked up through the search paths, so the writable directory has
        // to be among them. It goes last, behind the game's own directories.
        paths.push_back(writable);
        files.setSearchPaths(paths);
        InterInstance::clearInstance();
        AdUtil::clearGlobalData();
        host = std::make_shared<TestHost>();
        // The recording host wraps the answering one: calls show up in the trace as "host" entries
        // and still get their answers from TestHost.
        recording = std::make_shared<RecordingHost>(host);
        HostBridge::install(recording);
        ASSERT_TRUE(AdSettings::setHouseAdServer(base_));
        Settings::instance().setString("firstUp", std::to_string(kFirstUp));
        // The server keeps running between tests, so its log is removed here; otherwise
        // waitForReports(1) could be satisfied by a report from an earlier test.
        fs::remove(*dir_ / "reports.jsonl");
        inter = InterInstance::getInstance();
    }

    void TearDown() override {
        // Nothing may still be on its way into the next test.
        EXPECT_TRUE(drainUntil([&] {
            return InterInstance::getInstance()->downloadsInFlight() == 0 &&
                   InterInstance::reportsInFlight() == 0;
        }));
        // The host is replaced and the instances cleared only after the wait above, while nothing
        // can call back into them any more. The base class, set up first, is torn down last.
        HostBridge::install(std::make_shared<NullHost>());
        InterInstance::clearInstance();
        AdUtil::clearGlobalData();
        GameTest::TearDown();
    }

    // Builds root/<file> from the entries and returns its SHA-256.
    std::string makeArchive(const std::string& file, const std::vector<Entry>& entries) {
        // The entries go to the script as a JSON file because the writer escapes the quotes and
        // backslashes the layouts are full of. The description lies beside root, not in it, so
        // only the finished archive is served. Names are passed on unchanged, which is what lets a
        // test build an archive with a climbing entry.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("entries");
        w.StartArray();
        for (const auto& e : entries) {
            w.StartObject();
            w.Key("name");
            w.String(e.name.c_str());
            w.Key("data");
            w.String(e.data.c_str());
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        const std::string desc = *dir_ / (file + ".json");
        testsupport::writeFile(desc, buffer.GetString());
        EXPECT_EQ(testsupport::run({"python3", testsupport::fixture("make_zip.py"),
                                    *dir_ / ("root/" + file), desc}),
                  0);
        // The digest is taken from the finished file, so it matches what the server sends unless a
        // test changes it afterwards.
        return Sha256::hexOf(testsupport::readFile(*dir_ / ("root/" + file)));
    }

    // A good ad served as root/<name>.zip.
    Ad goodAd(const std::string& name, const std::string& id) {
        const std::string check = makeArchive(name + ".zip", adEntries(name));
        return {base_ + "/files/" + name + ".zip", check, name, id};
    }

    // The pointer to member picks the field, and the order of the ads is kept, so index k means
    // the same ad in all four arrays.
    static ValueVector column(const std::vector<Ad>& ads, std::string Ad::*field) {
        ValueVector out;
        for (const Ad& a : ads) out.emplace_back(a.*field);
        return out;
    }

    // The host delivers this configuration; waits until every download has settled.
    void deliver(const std::vector<Ad>& ads, int protectNum = 0) {
        // Transfers are started inside the call, so the count is already above zero when the wait
        // begins and the wait cannot end too early. Positions are appended to those already there;
        // a test that needs to start from position 0 again must clear the instance first. A failed
        // ASSERT leaves only this helper, and the test goes on to its own checks.
        std::string error;
        const auto r =
            NativeRegistry::call("nativebackToc",
                                 {Value(column(ads, &Ad::url)), Value(column(ads, &Ad::check)),
                                  Value(column(ads, &Ad::name)), Value(column(ads, &Ad::id)),
                                  Value(300), Value(0), Value(protectNum)},
                                 &error);
        ASSERT_EQ(r, NativeRegistry::Result::Done) << error;
        ASSERT_TRUE(drainUntil([&] { return inter->downloadsInFlight() == 0; }))
            << "downloads did not settle";
    }

    std::vector<Report> reports() {
        std::vector<Report> out;
        const std::string text = testsupport::readFile(*dir_ / "reports.jsonl");
        size_t start = 0;
        // Only text up to a newline counts as a report. If the server is still writing, as in a
        // whole line followed by half of the next, the first is returned and the rest is left for
        // the next read.
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            rapidjson::Document d;
            d.Parse(text.data() + start, nl - start);
            if (d.HasParseError()) continue;
            out.push_back({d["content_type"].GetString(), d["body"].GetString()});
        }
        return out;
    }
    // The condition stores each read in got, so after a time-out the caller still receives what
    // had arrived. It may also return more than n, which is why callers compare the exact size
    // afterwards.
    std::vector<Report> waitForReports(size_t n) {
        std::vector<Report> got;
        EXPECT_TRUE(drainUntil([&] { return (got = reports()).size() >= n; }))
            << "the server saw " << got.size();
        return got;
    }

    // Trace entries of a kind since the last take (the take clears them).
    std::vector<Value> entries(const std::vector<Value>& all, const std::string& kind) {
        std::vector<Value> out;
        for (const auto& e : all)
            if (e["kind"].asString() == kind) out.push_back(e);
        return out;
    }
    // Counts what the game sent, as traced at once on this side; the server may not have seen it
    // yet. Use this to show that nothing was sent, and waitForReports to check a body.
    size_t reportsSent(const std::vector<Value>& all) {
        size_t n = 0;
        for (const auto& e : entries(all, "http")) n += e["tag"].asString() == "upToServer";
        return n;
    }

    void touch(TouchPhase phase, const Vec2& p) {
        Director::instance().getEventDispatcher().dispatchTouch(phase, p);
    }
    // Down, a frame, up, a frame, like a player's tap; returns the life time ("firstUp" to
    // now) at the moment of the release, when a tap acts.
    int64_t tap(const Vec2& p) {
        touch(TouchPhase::Began, p);
        stepFrames(1);
        touch(TouchPhase::Ended, p);
        // Read before the next frame moves the clock on, since the report body is compared
        // exactly.
        const int64_t life = SpecialEfficiency::getNowTime() - kFirstUp;
        stepFrames(1);
        return life;
    }

    // Files below the scratch directory other than the store and the writable directory.
    std::set<std::string> outsideWritable() {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(data.path())) {
            const std::string rel = fs::relative(e.path(), data.path()).string();
            // "w/" is compared with its slash, so a stray file called "wx" would still be listed.
            // The settings store is matched by prefix, which also covers files whose names merely
            // begin with its name.
            if (rel == "w" || rel.rfind("w/", 0) == 0 || rel.rfind("settings.db", 0) == 0) continue;
            out.insert(rel);
        }
        return out;
    }

    // The whole body is compared as one string, so the order of the fields counts as well.
    // Country, language, ids and package are TestHost's answers and are right only after the game
    // has asked for its identity. The user id "u 1&x=y" must arrive as "u%201%26x%3Dy".
    static std::string expectedBody(const std::string& action, int adId, const std::string& place,
                                    const std::string& sign, int64_t lifeTime) {
        return "country=US&lang=en&google_id=gaid-42&user_id=u%201%26x%3Dy&ad_id=" +
               std::to_string(adId) + "&ad_palace_id=" + place +
               "&life_time=" + std::to_string(lifeTime) + "&level=0&action=" + action +
               "&sign=" + sign + "&pkg_name=org.pipfuse.test";
    }
    static int64_t lifeNow() { return SpecialEfficiency::getNowTime() - kFirstUp; }

    // Looks the interstitial up anew at each call and gives null when none is up. The scene owns
    // the node, so a test that needs it beyond its removal must hold a RefPtr.
    Node* shown() { return scene->getChildByName("qvInter"); }

    static inline testsupport::TempDir* dir_ = nullptr;
    // -1 means that no server was started.
    static inline pid_t pid_ = -1;
    static inline std::string base_;
    std::string writable;
    std::shared_ptr<TestHost> host;
    std::shared_ptr<RecordingHost> recording;
    // Borrowed from the singleton: after clearInstance() it must be fetched again before use, as
    // the failed-downloads test does on each pass.
    InterInstance* inter = nullptr;
};

TEST_F(HouseAds, TheConfigurationIsAskedForOneSecondAfterTheLoadingEndsWithTheIdentity) {
    RefPtr<QvInterUtils> preloader(QvInterUtils::create());
    preloader->preload("qvInter");
    stepSeconds(0.9);
    auto trace = Trace::take();
    std::vector<std::string> asked;
    // take() empties the trace, so this list covers the first 0.9 s and the next one only the 0.2
    // s around the one-second mark. Together they show that the identity is asked for first and
    // the configuration in a call of its own.
    for (const auto& e : entries(trace, "host")) asked.push_back(e["method"].asString());
    EXPECT_EQ(asked, (std::vector<std::string>{"getGgId", "getlocalInfo"}));
    stepSeconds(0.2);
    trace = Trace::take();
    const auto calls = entries(trace, "host");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["class"].asString(), "qvinter/InitDataUtil");
    EXPECT_EQ(calls[0]["method"].asString(), "getFromhttp");
    std::vector<std::string> args;
    for (const auto& a : calls[0]["args"].asArray()) args.push_back(a.asString());
    // The life time is taken when the request is made, the identity when it goes out.
    EXPECT_EQ(args, (std::vector<std::string>{"qvInter", "(640.000000,1388.000000)", "US", "en",
                                              "gaid-42", "u 1&x=y", "1000", "0"}));
}

TEST_F(HouseAds, EndToEndAskDownloadCheckUnpackShowAndReport) {
    std::vector<Ad> ads;
    const char* names[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    // The ids start at 17 so that an id can never be mistaken for a position: position 2 is
    // "charlie" with id 19.
    for (int k = 0; k < 5; ++k) ads.push_back(goodAd(names[k], std::to_string(17 + k)));
    std::string config = "{\"urls\": [";
    for (size_t k = 0; k < ads.size(); ++k) config += (k ? ", \"" : "\"") + ads[k].url + "\"";
    config += "], \"checks\": [";
    for (size_t k = 0; k < ads.size(); ++k) config += (k ? ", \"" : "\"") + ads[k].check + "\"";
    config +=
        R"(], "names": ["alpha", "bravo", "charlie", "delta", "echo"], "ids": [17, 18, 19, 20, 21],
                 "backGap": 120, "ignoredNum": 3, "protectNum": 2})";
    // Whatever lies in root is served below /files/, so the configuration travels over HTTP like
    // the archives. The host's own request for it is under test here, which is why deliver() is
    // not used.
    testsupport::writeFile(*dir_ / "root/config-e2e.json", config);
    ASSERT_TRUE(DesktopHouseAds::setConfigSource(base_ + "/files/config-e2e.json"));

    RefPtr<QvInterUtils> preloader(QvInterUtils::create());
    preloader->preload("qvInter");
    stepSeconds(1.1);
    // Both conditions are needed: before the configuration has arrived nothing is in flight
    // either, and the wait would end at once.
    ASSERT_TRUE(drainUntil([&] {
        return inter->names.size() == 5 && inter->downloadsInFlight() == 0;
    })) << "configuration and downloads did not settle";
    EXPECT_EQ(inter->backGap, 120);
    EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), 2);
    EXPECT_TRUE(inter->ready);
    // Downloads run side by side and may finish in any order, so the positions are compared
    // without order. A multiset still notices one that was entered twice, which a set would hide.
    std::multiset<std::string> ready(inter->readyAds.begin(), inter->readyAds.end());
    EXPECT_EQ(ready, (std::multiset<std::string>{"0", "1", "2", "3", "4"}));
    for (const char* n : names) {
        EXPECT_TRUE(inter->isWritableExist(std::string("QvInterstitialAd_") + n + ".ccbi")) << n;
        EXPECT_TRUE(inter->isWritableExist(std::string("QvIconAd_") + n + ".ccbi")) << n;
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(fs::exists(InterInstance::archivePath(k))) << "the archive stays";
    auto trace = Trace::take();
    size_t gets = 0;
    for (const auto& e : entries(trace, "http")) gets += e["tag"].asString() == "GET CCBI";
    EXPECT_EQ(gets, 5u);

    // The game-over screen's icon list: one cell per ready ad, the width of all configured ones.
    inter->addIconList(layer.get(), Vec2(320, 294));
    auto* view = dynamic_cast<ScrollView*>(layer->getChildByName("myScorll"));
    ASSERT_NE(view, nullptr);
    // 15 + 130 * 5 = 665. The cells below stand 130 apart, from 74 for the first to 594 for the
    // fifth, and are named after the ready position they show.
    EXPECT_EQ(view->getContainer()->getContentSize().width, 15 + 130 * 5);
    ASSERT_EQ(view->getContainer()->getChildrenCount(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        Node* cell = view->getContainer()->getChildByName(inter->readyAds[k]);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getPosition(), Vec2(74 + 130 * float(k), 59));
        ASSERT_EQ(cell->getChildrenCount(), 1u) << "no icon in cell " << k;
    }
    stepSeconds(0.6);  // the list has faded in

    // A tap on the first icon opens its interstitial and reports the show.
    const int first = std::stoi(inter->readyAds[0]);
    Node* cell = view->getContainer()->getChildByName(inter->readyAds[0]);
    auto* icon = dynamic_cast<QvIcon*>(cell->getChildren()[0]->getChildren()[0].get());
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->btnSp, nullptr);
    const int64_t shownAt = tap(worldCentre(icon->btnSp));
    ASSERT_NE(shown(), nullptr);
    EXPECT_NE(dynamic_cast<InterLayer*>(shown()), nullptr);
    EXPECT_EQ(shown()->getLocalZOrder(), 103);
    EXPECT_EQ(inter->adPlace, "QvOverBanner");
    EXPECT_EQ(inter->adId, 17 + first);
    // Opening an interstitial locks icon taps; the 0.6 s step further down is long enough for the
    // half-second lock to end.
    EXPECT_FALSE(inter->iconTapOpen);
    trace = Trace::take();
    EXPECT_EQ(entries(trace, "stopAll").size(), 1u) << "the interstitial stops all audio";
    auto got = waitForReports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].body, expectedBody("show", 17 + first, "QvOverBanner", "sign-1", shownAt));
    stepSeconds(0.6);
    EXPECT_TRUE(inter->iconTapOpen);

    // The store button acts on release inside only, reports the click and opens the link.
    Node* download = findButton(shown(), "onDownloadClick");
    ASSERT_NE(download, nullptr);
    touch(TouchPhase::Began, worldCentre(download));
    stepFrames(1);
    EXPECT_EQ(reportsSent(Trace::take()), 0u) << "acted on touch down";
    touch(TouchPhase::Ended, worldCentre(download));
    const int64_t clickedAt = lifeNow();
    // No frame has run since the release, so the report and the link are both sent from within the
    // touch dispatch.
    trace = Trace::take();
    EXPECT_EQ(reportsSent(trace), 1u);
    std::vector<std::string> links;
    for (const auto& e : entries(trace, "host"))
        if (e["method"].asString() == "jumpGp")
            links.push_back(e["args"].asArray().at(0).asString());
    // The link from the layout is followed by the referrer: country, language, both user ids, ad
    // id, package and sign, joined by ">>". Unlike in the report body, the user id is not
    // percent-encoded here. The sign is still "sign-1", the one the show was reported with.
    EXPECT_EQ(links, std::vector<std::string>{
                         "market://details?id=org.example." + std::string(names[first]) +
                         "&referrer=US>>en>>gaid-42>>u 1&x=y>>" + std::to_string(17 + first) +
                         ">>org.pipfuse.test>>sign-1"});
    got = waitForReports(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].body, expectedBody("click", 17 + first, "QvOverBanner", "sign-1", clickedAt));
    EXPECT_NE(shown(), nullptr) << "the interstitial stays after the store button";

    // Close: the "close" sequence, gone 0.5 s later, the house-ad track.
    AudioCtrl::isMusicOn = true;
    Node* close = findButton(shown(), "onCloseClick");
    ASSERT_NE(close, nullptr);
    tap(worldCentre(close));
    trace = Trace::take();
    std::vector<std::string> sequences;
    for (const auto& e : entries(trace, "timeline")) sequences.push_back(e["name"].asString());
    EXPECT_EQ(sequences, std::vector<std::string>{"close"});
    EXPECT_EQ(gametest::traced(trace, "music"), std::vector<std::string>{"music/bgm.mp3"});
    // One frame after the release the layer must still be there, or its closing sequence would
    // never be seen.
    EXPECT_NE(shown(), nullptr);
    stepSeconds(0.5);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(reportsSent(Trace::take()), 0u) << "closing is not reported";
    EXPECT_TRUE(outsideWritable().empty());
}

TEST_F(HouseAds, IconTapsInsideAnInterstitialSwapItOnlyAfterHalfASecond) {
    getLocalInfo();  // the identity, as the configuration request asks for it
    deliver({goodAd("golf", "31"), goodAd("hotel", "32")});
    ASSERT_EQ(inter->readyAds.size(), 2u);
    inter->addIconList(layer.get(), Vec2(320, 294));
    stepSeconds(0.6);
    auto* view = dynamic_cast<ScrollView*>(layer->getChildByName("myScorll"));
    ASSERT_NE(view, nullptr);
    // Gives null for a cell that is missing, empty or holds something else, so each use is
    // followed by a check. The icon lies two levels below the cell.
    auto iconOf = [](ScrollView* v, const std::string& pos) {
        Node* cell = v->getContainer()->getChildByName(pos);
        return cell && cell->getChildrenCount()
                   ? dynamic_cast<QvIcon*>(cell->getChildren()[0]->getChildren()[0].get())
                   : nullptr;
    };
    QvIcon* golf = iconOf(view, "0");
    ASSERT_NE(golf, nullptr);
    // A drag of 30 units across the icon scrolls the list and opens nothing; 29 units is a tap.
    const Vec2 at = worldCentre(golf->btnSp);
    touch(TouchPhase::Began, at);
    touch(TouchPhase::Moved, at + Vec2(15, 0));
    touch(TouchPhase::Ended, at + Vec2(30, 0));
    stepFrames(1);
    EXPECT_EQ(shown(), nullptr);
    // The drag has scrolled the list, so the offset is put back; otherwise the point computed
    // earlier would no longer lie on the icon.
    view->setContentOffset(Vec2(0, 0));
    touch(TouchPhase::Began, at);
    touch(TouchPhase::Ended, at + Vec2(-29, 0));
    stepFrames(1);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(inter->adId, 31);
    RefPtr<Node> first(shown());  // kept alive, so a failing check cannot leave it dangling
    waitForReports(1);            // separate requests may reach the server in either order

    // The interstitial's own list: a tap within the half second does nothing.
    RefPtr<ScrollView> innerView(dynamic_cast<ScrollView*>(first->getChildByName("myScorll")));
    ASSERT_NE(innerView, nullptr);
    stepSeconds(0.2);
    QvIcon* hotel = iconOf(innerView.get(), "1");
    ASSERT_NE(hotel, nullptr);
    tap(worldCentre(hotel->btnSp));
    // Waits past the end of the lock before looking, which shows that the early tap was dropped
    // and not merely put off.
    stepSeconds(0.6);
    EXPECT_EQ(shown(), first.get());
    EXPECT_EQ(inter->adId, 31);
    // Later it fades the interstitial out and shows the tapped ad; the placement stays.
    inter->adPlace = "QvBackEnter";
    hotel = iconOf(innerView.get(), "1");
    ASSERT_NE(hotel, nullptr);
    tap(worldCentre(hotel->btnSp));
    EXPECT_EQ(shown(), first.get());
    int frames = 0;
    while (shown() == first.get() && frames++ < 60) stepFrames(1);
    // At 60 frames a second the fade takes 30 frames. The tap has already run one of them after
    // the release, and one more is left as slack. The loop stops after 60 steps, so a swap that
    // never comes fails the checks below instead of hanging.
    EXPECT_GE(frames, 28) << "the fade-out takes 0.5 s";
    const int64_t swappedAt = lifeNow();
    ASSERT_NE(shown(), nullptr);
    EXPECT_NE(shown(), first.get());
    EXPECT_EQ(inter->adId, 32);
    const auto got = waitForReports(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].body, expectedBody("show", 32, "QvBackEnter", "sign-2", swappedAt));
}

TEST_F(HouseAds, OnlyReadyPositionsAreShownAndOneAtATime) {
    Ad bad = goodAd("india", "41");
    bad.check = std::string(64, '0');
    deliver({goodAd("juliet", "42"), bad});
    EXPECT_EQ(inter->readyAds, std::vector<std::string>{"0"});
    // The flag needs four ready archives, yet doshowInter below shows the single ready one: it
    // goes by the position, not by this flag.
    EXPECT_FALSE(inter->ready) << "house ads need four ready archives";
    Trace::take();
    for (int position : {1, 2, -1}) {  // failed its check, not configured, nonsense
        inter->doshowInter(position);
        EXPECT_EQ(shown(), nullptr) << position;
    }
    EXPECT_EQ(reportsSent(Trace::take()), 0u);
    inter->doshowInter(0);
    Node* first = shown();
    ASSERT_NE(first, nullptr);
    inter->doshowInter(0);
    EXPECT_EQ(shown(), first);
    // The count covers both calls since the last take: one report from the first show, none from
    // the second.
    EXPECT_EQ(reportsSent(Trace::take()), 1u) << "a second show while one is up reports nothing";
}

// One way for a download to go wrong. With a path, that path is requested from the server; with an
// empty path, an archive is built from zip and served, and spoilCheck then decides whether its
// digest is altered.
struct Fault {
    const char* what;
    std::string path;         // served path; empty: the archive below
    std::vector<Entry> zip;   // archive content when path is empty
    bool spoilCheck = false;  // the check value does not match
};

TEST_F(HouseAds, FailedDownloadsLeaveNothingShownNothingOutsideAndTheGameGoesOn) {
    std::vector<Entry> climbing = adEntries("kilo");
    climbing.push_back({"../escape.txt", "out"});
    const std::vector<Fault> faults = {
        {"404", "/missing", {}},
        {"closed mid-body", "/short", {}},
        {"slower than the time-out", "/slow?s=6", {}},
        {"larger than the bound", "/large?n=300000", {}},
        {"climbing entry name", "", climbing},
        {"fails its check", "", adEntries("kilo"), true},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        // Deliveries append, so each pass needs a new instance for the faulty ad to be position 0
        // and the good one position 1. The limits below belong to the instance and must be set
        // again before delivering.
        InterInstance::clearInstance();
        inter = InterInstance::getInstance();
        // Both limits lie well inside the faults: the slow answer takes 6 s against 1.5, and the
        // large one has 300000 bytes against 100000.
        inter->downloadTimeoutSeconds = 1.5;
        inter->downloadMaxBytes = 100000;
        Ad fault{base_ + f.path, std::string(64, 'a'), "kilo", "51"};
        if (f.path.empty()) {
            // The distance of f from the start of the vector is its index, so the climbing archive
            // becomes fault-4.zip and the one with the spoilt check fault-5.zip. This works only
            // because the loop takes f by reference.
            fault.check = makeArchive(
                std::string("fault-") + std::to_string(&f - faults.data()) + ".zip", f.zip);
            fault.url = base_ + "/files/fault-" + std::to_string(&f - faults.data()) + ".zip";
            // Changes one digit and keeps the value a well-formed digest: a leading '0' becomes
            // '1' and any other digit becomes '0', so the result differs in either case.
            if (f.spoilCheck) fault.check[0] = fault.check[0] == '0' ? '1' : '0';
        }
        const Ad good = goodAd("lima", "52");
        deliver({fault, good});
        // The faulty ad comes first in the configuration, so this also shows that its failure does
        // not hold up the position after it.
        EXPECT_EQ(inter->readyAds, std::vector<std::string>{"1"});
        EXPECT_FALSE(fs::exists(InterInstance::archivePath(0)));
        EXPECT_FALSE(fs::exists(InterInstance::archivePath(0) + ".part"));
        // The message is evaluated only when the check fails, so begin() is never read from an
        // empty set.
        EXPECT_TRUE(outsideWritable().empty()) << *outsideWritable().begin();
        EXPECT_GE(warningsWith("position 0"), 1u);
        Trace::take();
        inter->doshowInter(0);
        EXPECT_EQ(shown(), nullptr);
        EXPECT_EQ(reportsSent(Trace::take()), 0u);
        // The game goes on: frames run and the good ad shows.
        stepSeconds(0.5);
        inter->doshowInter(1);
        ASSERT_NE(shown(), nullptr);
        // Taken down by hand because only one interstitial may be up at a time. The unpacked files
        // go too, or the next pass could find this pass's layouts in place.
        shown()->removeFromParent();
        fs::remove_all(writable);
        fs::create_directories(writable);
    }
}

TEST_F(HouseAds, AHugeConfigurationIsBoundedInPositionsAndInDownloadsAtOnce) {
    // 7,500 positions once started 7,500 transfers at once (14,549 open descriptors).
    const std::vector<Ad> ads(7500, goodAd("papa", "71"));
    std::string error;
    // Called directly and not through deliver(), which would wait until the downloads are over;
    // the counts checked below exist only while they run.
    const auto r =
        NativeRegistry::call("nativebackToc",
                             {Value(column(ads, &Ad::url)), Value(column(ads, &Ad::check)),
                              Value(column(ads, &Ad::name)), Value(column(ads, &Ad::id)),
                              Value(300), Value(0), Value(0)},
                             &error);
    ASSERT_EQ(r, NativeRegistry::Result::Done) << error;
    EXPECT_EQ(inter->names.size(), InterInstance::kMaxPositions);
    EXPECT_EQ(inter->urls.size(), InterInstance::kMaxPositions);
    EXPECT_EQ(warningsWith("only 64 are taken"), 1u);
    EXPECT_EQ(inter->downloadsInFlight(), InterInstance::kMaxDownloadsAtOnce);
    EXPECT_EQ(inter->downloadsWaiting(),
              InterInstance::kMaxPositions - InterInstance::kMaxDownloadsAtOnce);
    size_t most = 0;
    ASSERT_TRUE(drainUntil([&] {
        // The peak is sampled each time the condition is polled. In flight drops to zero only once
        // the waiting queue is used up as well, which the check after the loop confirms.
        most = std::max(most, inter->downloadsInFlight());
        return inter->downloadsInFlight() == 0;
    })) << "downloads did not settle";
    EXPECT_LE(most, InterInstance::kMaxDownloadsAtOnce);
    EXPECT_EQ(inter->downloadsWaiting(), 0u);
    // Every position taken was downloaded in its turn, in configuration order.
    ASSERT_EQ(inter->readyAds.size(), InterInstance::kMaxPositions);
    EXPECT_TRUE(inter->ready);
    // A later configuration adds nothing past the bound.
    warnings.clear();
    deliver({goodAd("quebec", "72")});
    EXPECT_EQ(inter->names.size(), InterInstance::kMaxPositions);
    // All 64 places are taken, so the one new position is turned away and the warning names zero.
    EXPECT_EQ(warningsWith("only 0 are taken"), 1u);
}

TEST_F(HouseAds, MismatchedArraysAndUnsafeNamesAreRefusedWithALogLine) {
    const Ad a = goodAd("mike", "61"), b = goodAd("november", "62"), c = goodAd("oscar", "63");
    // Four URLs, three of everything else: the fourth position is refused.
    std::string error;
    ASSERT_EQ(
        NativeRegistry::call("nativebackToc",
                             {Value(ValueVector{a.url, b.url, c.url, a.url}),
                              Value(ValueVector{a.check, b.check, c.check}),
                              Value(ValueVector{a.name, b.name, c.name}),
                              Value(ValueVector{a.id, b.id, c.id}), Value(300), Value(0), Value(0)},
                             &error),
        NativeRegistry::Result::Done)
        << error;
    ASSERT_TRUE(drainUntil([&] { return inter->downloadsInFlight() == 0; }));
    // The arrays are cut to the shortest, three here, so the fourth URL has no partner and is
    // never fetched.
    EXPECT_EQ(inter->urls.size(), 3u);
    EXPECT_EQ(inter->ids.size(), 3u);
    EXPECT_EQ(warningsWith("differ in length"), 1u);
    EXPECT_EQ(inter->readyAds.size(), 3u);

    // Names that would leave the writable directory or name nothing, and a URL that is not web.
    warnings.clear();
    Trace::take();
    const std::vector<std::string> unsafe = {"../up", "a/b", "a\\b", "", ".."};
    ValueVector urls, checks, names, ids;
    // Each of these repeats a good URL and check, so the name is the only thing left to refuse.
    // The entry added after the loop is the reverse, a plain name with a URL that is not web.
    for (const auto& n : unsafe) {
        urls.emplace_back(a.url);
        checks.emplace_back(a.check);
        names.emplace_back(n);
        ids.emplace_back("70");
    }
    urls.emplace_back("file:///etc/passwd");
    checks.emplace_back(a.check);
    names.emplace_back("papa");
    ids.emplace_back("71");
    ASSERT_EQ(NativeRegistry::call("nativebackToc", {Value(urls), Value(checks), Value(names),
                                                     Value(ids), Value(300), Value(0), Value(0)}),
              NativeRegistry::Result::Done);
    ASSERT_TRUE(drainUntil([&] { return inter->downloadsInFlight() == 0; }));
    // Five names and one URL make six refusals, one log line for each.
    EXPECT_EQ(warningsWith("is refused"), unsafe.size() + 1);
    // A second configuration appends and starts the earlier positions again; the refused
    // ones are never fetched.
    size_t gets = 0;
    for (const auto& e : entries(Trace::take(), "http")) gets += e["tag"].asString() == "GET CCBI";
    EXPECT_EQ(gets, 3u);
    // 3 + 5 + 1 = 9: a refused position keeps its place in the arrays, so the indices of later
    // positions do not shift. Positions 3 to 8 must then refuse to show.
    EXPECT_EQ(inter->names.size(), 3u + unsafe.size() + 1);
    for (size_t p = 3; p < inter->names.size(); ++p) {
        inter->doshowInter(int(p));
        EXPECT_EQ(shown(), nullptr) << p;
    }
    EXPECT_TRUE(outsideWritable().empty());
}

TEST_F(HouseAds, DownloadedLayoutsMustBePlainAndShallow) {
    // Puts the given nodes below an otherwise acceptable root, so that the inner part alone
    // decides the outcome.
    auto node = [](const std::string& inner) {
        return R"({"root": {"class": "InterLayer", "children": [)" + inner + "]}}";
    };
    std::string deep = R"({"class": "Node"})";
    // Each turn wraps the node once more. After kMaxDepth + 1 turns the chain is kMaxDepth + 2
    // nodes deep, past the bound even before node() adds its root.
    for (int i = 0; i < HouseAdLayout::kMaxDepth + 1; ++i)
        deep = R"({"class": "Node", "children": [)" + deep + "]}";
    const struct {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"plain", interstitialLayout("quebec"), true},
        {"an icon as the root", iconLayout(), false},
        {"a game class inside", node(R"({"class": "QvIcon"})"), false},
        {"a second interstitial inside", node(R"({"class": "InterLayer"})"), false},
        {"a picture with a folder", node(R"({"class": "Sprite", "picture": "ui4/ad_icon.png"})"),
         false},
        {"a picture above", node(R"({"class": "Sprite", "picture": "..png"})"), false},
        {"a stencil node with a folder",
         node(
             R"({"class": "ClippingNode", "stencil": {"class": "Sprite", "picture": "/etc/x.png"}})"),
         false},
        {"a font with a folder", node(R"({"class": "Label", "font": "fonts/Font1.fnt"})"), false},
        {"a button picture with a backslash", node(R"({"class": "Button", "pressed": "a\\b.png"})"),
         false},
        {"a sound with a folder",
         R"({"root": {"class": "InterLayer"}, "sequences": [{"name": "in", "sounds": [{"time": 0, "file": "music/x.mp3"}]}]})",
         false},
        {"a frame track with a folder",
         R"({"root": {"class": "InterLayer", "children": [{"class": "Sprite", "id": "s"}]}, "sequences": [{"name": "in",
             "tracks": [{"node": "s", "property": "frame", "keyframes": [{"time": 0, "value": "../a.png"}]}]}]})",
         false},
        {"too deep", node(deep), false},
        {"a huge size", node(R"({"class": "Node", "size": [1e9, 10]})"), false},
        {"not JSON", "{\"root\": ", false},
        {"too large",
         node(R"({"class": "Node", "name": ")" + std::string(HouseAdLayout::kMaxBytes, 'x') +
              "\"}"),
         false},
    };
    for (const auto& c : cases) {
        std::string why;
        // The expected root class is an argument, which is why the icon layout, acceptable as an
        // icon, is refused here.
        EXPECT_EQ(HouseAdLayout::isAcceptable(c.text, "InterLayer", &why), c.accepted)
            << c.what << ": " << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
    // Many nodes side by side are refused too.
    std::string wide;
    // Runs up to and including kMaxNodes, so there is one child more than allowed, whether or not
    // the root is counted.
    for (int i = 0; i <= HouseAdLayout::kMaxNodes; ++i)
        wide += std::string(i ? "," : "") + R"({"class": "Node"})";
    EXPECT_FALSE(HouseAdLayout::isAcceptable(node(wide), "InterLayer"));

    // End to end: an archive whose interstitial names a picture outside is never shown.
    std::vector<Entry> entries = adEntries("romeo");
    entries[0].data = node(R"({"class": "Sprite", "picture": "../settings.db"})");
    const std::string check = makeArchive("romeo.zip", entries);
    deliver({{base_ + "/files/romeo.zip", check, "romeo", "81"}});
    // The archive itself passes its check and counts as ready. The layout is judged only when it
    // is to be shown, so the refusal comes from doshowInter.
    ASSERT_EQ(inter->readyAds, std::vector<std::string>{"0"});
    Trace::take();
    inter->doshowInter(0);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(reportsSent(Trace::take()), 0u);
    EXPECT_EQ(warningsWith("is refused"), 1u);
}

TEST_F(HouseAds, TheStoreButtonOpensOnlyStoreAndWebLinks) {
    const struct {
        const char* text;
        bool opened;
    } cases[] = {
        {"market://details?id=org.example.sierra", true},
        {"https://play.google.com/store/apps/details?id=org.example", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The layer is built by hand and the label bound as the layout loader would bind it, so
        // the handler can be tested for each link without an archive. The label is added as a
        // child first, which keeps it alive for as long as the layer.
        RefPtr<InterLayer> ad(InterLayer::create());
        Label* link = Label::createWithBMFont("fonts/Font1.fnt", c.text);
        ad->addChild(link);
        ASSERT_TRUE(ad->bindMember("urlget", link));
        inter->adId = 9;
        Trace::take();
        ad->onDownloadClick(ad.get(), ControlEvent::TouchDown);  // not on touch down
        EXPECT_TRUE(Trace::take().empty());
        ad->onDownloadClick(ad.get(), ControlEvent::TouchUpInside);
        const auto trace = Trace::take();
        EXPECT_EQ(reportsSent(trace), 1u) << "the click is reported either way";
        size_t opened = 0;
        for (const auto& e : entries(trace, "host")) opened += e["method"].asString() == "jumpGp";
        EXPECT_EQ(opened, c.opened ? 1u : 0u);
    }
    // One report per case, sent whether or not the link was opened.
    waitForReports(std::size(cases));
}

TEST_F(HouseAds, TheServerIsASettingAndDefaultsToHttps) {
    // An empty server means the text is refused. The accepted ones show that spaces around it and
    // a closing slash are dropped, that a missing scheme becomes https, and that a port and a
    // bracketed IPv6 address are kept.
    const struct {
        const char* text;
        const char* server;
    } cases[] = {
        {"ads.example.com", "https://ads.example.com"},
        {" HTTP://127.0.0.1:8080/ ", "HTTP://127.0.0.1:8080"},
        {"https://[::1]:9000", "https://[::1]:9000"},
        {"ftp://ads.example.com", ""},
        {"https://ads.example.com/api", ""},
        {"https://user@ads.example.com", ""},
        {"https://ads example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string want = c.server;
        if (want.rfind("HTTP://", 0) == 0) want = "http://" + want.substr(7);
        EXPECT_EQ(AdSettings::normaliseServer(c.text), want) << c.text;
    }
    // No server: the report is dropped with a log line, nothing is sent.
    Settings::instance().remove(AdSettings::kServerKey);
    // With a built-in server, removing the setting does not leave the game without one, so the
    // rest cannot be tried. The table above has been checked by then.
    if (!AdSettings::builtInServer().empty()) GTEST_SKIP() << "this build sets a house-ad server";
    Trace::take();
    inter->upToServer("show");
    EXPECT_EQ(reportsSent(Trace::take()), 0u);
}

TEST_F(HouseAds, TheDesktopConfigurationComesFromAFileAndBadOnesAreRefused) {
    const Ad a = goodAd("tango", "91");
    const std::string file = *dir_ / "config-file.json";
    testsupport::writeFile(
        file, R"({"urls": [")" + a.url + R"(", null], "checks": [")" + a.check +
                  R"("], "names": ["tango", "uniform"], "ids": null, "protectNum": 1})");
    ASSERT_TRUE(DesktopHouseAds::setConfigSource(file));
    DesktopHouseAds::requestConfiguration();
    // ids null counts as empty: no position survives the shortest array.
    ASSERT_TRUE(drainUntil([&] { return warningsWith("differ in length") == 1; }));
    EXPECT_TRUE(inter->names.empty());
    // The number is taken over even though no position survived: the arrays and the single values
    // are handled apart.
    EXPECT_EQ(Settings::instance().getInt("newInterProtectNum"), 1);

    testsupport::writeFile(file, R"({"urls": [")" + a.url + R"("], "checks": [")" + a.check +
                                     R"("], "names": ["tango"], "ids": [91]})");
    DesktopHouseAds::requestConfiguration();
    // The ready position is awaited as well, since nothing is in flight before the file has been
    // read. The id is a number here, and the position is accepted all the same.
    ASSERT_TRUE(
        drainUntil([&] { return inter->readyAds.size() == 1 && inter->downloadsInFlight() == 0; }));

    // In turn: not an object, text where an array belongs, a number among the names, a fraction
    // where a whole number belongs, and JSON that is cut off.
    for (const char* bad :
         {"[1, 2]", "{\"urls\": \"x\"}", "{\"names\": [3]}", "{\"backGap\": 1.5}", "{"}) {
        testsupport::writeFile(file, bad);
        // Cleared before each request, so the single warning awaited below belongs to this file
        // and not to the one before.
        warnings.clear();
        DesktopHouseAds::requestConfiguration();
        EXPECT_TRUE(drainUntil([&] { return warningsWith("is refused") == 1; })) << bad;
    }
    // Still the one position from the good file: a refused configuration leaves the earlier one
    // untouched.
    EXPECT_EQ(inter->names.size(), 1u);
    EXPECT_FALSE(DesktopHouseAds::setConfigSource("relative/config.json"));
    EXPECT_FALSE(DesktopHouseAds::checkArchive(file, "not a digest"));
}

}  // namespace
