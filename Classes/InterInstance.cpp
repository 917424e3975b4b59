/*
 * Keeps the house ads of the running game by position and shows those whose archives have arrived.
 * An answer to the configuration request enters through nativebackToc, and configurationArrived
 * appends it to four parallel lists: urls, checks, names and ids. downLoadRes then fetches the
 * archive of a position or queues it, and archiveArrived checks and unpacks it and adds the
 * position to readyAds, which doshowInter and addIconList draw on. The index into the lists is the
 * identity of an ad throughout: it names the archive file, the readyAds entry and the icon node,
 * so entries must not be moved or removed.
 */
#include "InterInstance.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "AdSettings.h"
#include "AdUtil.h"
#include "GameState.h"
#include "HouseAdLayout.h"
#include "SpecialEfficiency.h"
#include "ZipArchive.h"
#include "net/HttpClient.h"

using namespace stage;

namespace {

// Seconds since the first start-up ("firstUp"; absent or not a number counts as 0), without
// overflow for absurd stored values.
int64_t lifeTime() {
    const int64_t first = GameState::stolByme(Settings::instance().getString("firstUp"));
    int64_t out = 0;
    // The builtin reports overflow instead of wrapping. With a stored value at the lowest 64-bit
    // number, the difference is too large to hold and becomes the highest one; the sign of the
    // stored value tells which end was passed.
    if (__builtin_sub_overflow(SpecialEfficiency::getNowTime(), first, &out))
        out = first < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

bool isHttpUrl(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

template <class T>
T at(const std::vector<T>& list, size_t i) {
    // Past the end gives a default value, an empty text for the lists of strings, so a caller need
    // not test the index first.
    return i < list.size() ? list[i] : T();
}

}  // namespace

InterInstance* InterInstance::mInstance = nullptr;

InterInstance* InterInstance::getInstance() {
    if (!mInstance) mInstance = new InterInstance();
    return mInstance;
}

// Gives up the record; the next getInstance starts an empty one. Download answers test mInstance
// directly, so a late answer does not bring the record back by itself.
void InterInstance::clearInstance() {
    if (mInstance) mInstance->release();
    mInstance = nullptr;
}

// The name becomes the middle of a file name, as "shop" in "QvIconAd_shop.ccbi", so separators,
// control bytes and ".." are refused.
bool InterInstance::isShowableName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

// Position 3 gives "3.zip" in the writable directory. The name comes from the index and not from
// the configuration's texts, and a later launch uses the same name again. An empty result means
// there is no writable directory, and callers must test for it.
std::string InterInstance::archivePath(int position) {
    const std::string& dir = FileUtils::instance().writablePath();
    if (dir.empty()) return {};
    return dir + "/" + std::to_string(position) + ".zip";
}

bool InterInstance::isReady(int position) const {
    const std::string text = std::to_string(position);
    return std::find(readyAds.begin(), readyAds.end(), text) != readyAds.end();
}

// Looks in the writable directory alone, not along the search paths.
bool InterInstance::isWritableExist(const std::string& fileName) const {
    const std::string& dir = FileUtils::instance().writablePath();
    return !dir.empty() && FileUtils::instance().isFileExist(dir + "/" + fileName);
}

// --- configuration ---------------------------------------------------------------------------

void InterInstance::initadMap(const std::string& tag) {
    if (!AdUtil::getInstance()->houseAdsOn) return;
    getLocalInfo();
    const Size win = Director::instance().getWinSize();
    char size[96];
    // A window of 640 by 960 gives "(640.000000,960.000000)"; the six decimals are part of the
    // text that is sent.
    snprintf(size, sizeof size, "(%f,%f)", double(win.width), double(win.height));
    screenSize = size;
    char life[32];
    snprintf(life, sizeof life, "%" PRId64, lifeTime());
    Scene* scene = Director::instance().getRunningScene();
    if (!scene) {
        STAGE_LOGW("house ads: no running scene; the configuration is not requested");
        return;
    }
    // The identity is read when the request goes out, so answers of the next second count.
    scene->runAction(Sequence::create(
        DelayTime::create(1.0f), CallFunc::create([tag, lifeText = std::string(life)] {
            // Runs a second later and reads screenSize, country, lang and the two ids from the
            // record as they are then. The tag and the life time were copied before the delay, so
            // the life time is that of the call to initadMap.
            InterInstance* inter = InterInstance::getInstance();
            getPackNameFromHttp(tag, inter->screenSize, inter->country, inter->lang,
                                inter->googleId, inter->userId, lifeText, "0");
        })));
}

// Appends and never replaces, so positions handed out earlier stay valid for archives and
// downloads under way: after a first answer of 4 positions, entry 0 of the next becomes position
// 4.
void InterInstance::configurationArrived(const std::vector<std::string>& newUrls,
                                         const std::vector<std::string>& newChecks,
                                         const std::vector<std::string>& newNames,
                                         const std::vector<std::string>& newIds, int32_t gap,
                                         int32_t protectNum) {
    backGap = gap;
    interPacingConfigurationArrived(protectNum);
    // The shortest list decides, so that an index is valid in all four: lengths 5, 5, 4 and 5 give
    // 4 positions.
    const size_t n = std::min({newUrls.size(), newChecks.size(), newNames.size(), newIds.size()});
    if (n != newUrls.size() || n != newChecks.size() || n != newNames.size() || n != newIds.size())
        STAGE_LOGW(
            "house ads: the configuration's arrays differ in length (urls %zu, checks %zu, names "
            "%zu, ids %zu); "
            "only the first %zu positions are taken, the rest is refused",
            newUrls.size(), newChecks.size(), newNames.size(), newIds.size(), n);
    // A bound of our own: every position of every configuration used to be taken.
    const size_t room = kMaxPositions - std::min(kMaxPositions, names.size());
    if (n > room)
        STAGE_LOGW(
            "house ads: the configuration holds %zu positions; only %zu are taken (at most %zu in "
            "all), the rest is refused",
            n, room, kMaxPositions);
    const size_t first = names.size();
    // An entry refused below is still stored. Skipping it would shift the later positions;
    // downLoadRes repeats the tests and starts nothing for it.
    for (size_t i = 0; i < std::min(n, room); ++i) {
        urls.push_back(newUrls[i]);
        checks.push_back(newChecks[i]);
        names.push_back(newNames[i]);
        ids.push_back(newIds[i]);
        const size_t p = first + i;
        if (!isShowableName(newNames[i]))
            STAGE_LOGW(
                "house ads: position %zu is refused: its name \"%s\" is empty or not a plain file "
                "name",
                p, newNames[i].c_str());
        else if (newUrls[i].empty())
            STAGE_LOGI("house ads: position %zu has no URL; it is skipped", p);
        else if (!isHttpUrl(newUrls[i]))
            STAGE_LOGW("house ads: position %zu is refused: \"%s\" is not an http or https URL", p,
                       newUrls[i].c_str());
    }
    // Every position again, the earlier ones included.
    for (size_t p = 0; p < names.size(); ++p) downLoadRes(int(p));
}

// Hands the answer on to the record, creating it if there is none; ignoredNum is accepted and
// dropped.
void nativebackToc(const std::vector<std::string>& urls, const std::vector<std::string>& checks,
                   const std::vector<std::string>& names, const std::vector<std::string>& ids,
                   int32_t backGap, int32_t ignoredNum, int32_t protectNum) {
    (void)ignoredNum;
    InterInstance::getInstance()->configurationArrived(urls, checks, names, ids, backGap,
                                                       protectNum);
}

// --- downloads -------------------------------------------------------------------------------

void InterInstance::downLoadRes(int position) {
    // Starts the download, queues the position or does nothing. It may be called repeatedly for
    // one position: while that is in flight or waiting, further calls change nothing.
    if (!AdUtil::getInstance()->houseAdsOn) return;
    if (position < 0 || size_t(position) >= std::min(urls.size(), names.size())) return;
    const std::string& url = urls[size_t(position)];
    // The refusals were logged when the configuration arrived.
    if (url.empty() || !isHttpUrl(url) || !isShowableName(names[size_t(position)])) return;
    if (inFlight_.count(position) ||
        std::find(waiting_.begin(), waiting_.end(), position) != waiting_.end()) {
        STAGE_LOGI("house ads: the archive of position %d is still on its way", position);
        return;
    }
    // With all slots taken the position waits its turn; startWaiting comes back to it, first in,
    // first out, when a download ends.
    if (inFlight_.size() >= kMaxDownloadsAtOnce) {
        waiting_.push_back(position);
        return;
    }
    const std::string path = archivePath(position);
    if (path.empty()) {
        STAGE_LOGW("house ads: no writable directory; the archive of position %d is not downloaded",
                   position);
        return;
    }
    HttpRequest options;
    options.tag = "GET CCBI";
    options.timeoutSeconds = downloadTimeoutSeconds;
    // Connecting gets at most 10 seconds and never more than the whole download: a limit of 30
    // gives 10, a limit of 5 gives 5.
    options.connectTimeoutSeconds = std::min(10.0, downloadTimeoutSeconds);
    options.maxBodyBytes = downloadMaxBytes;
    // Marked before the request goes out, so that archiveArrived finds the entry to erase however
    // early the answer comes.
    inFlight_.insert(position);
    HttpClient::instance().downloadToFile(
        url, path,
        [position](const HttpResponse& r) {
            if (!InterInstance::mInstance) {  // the record is gone: keep nothing
                std::remove(archivePath(position).c_str());
                return;
            }
            // A completed transfer is not enough: an error page with status 404 also has a body,
            // and must not be taken for an archive.
            InterInstance::mInstance->archiveArrived(position, r.succeeded && r.status == 200,
                                                     r.status, r.error);
        },
        std::move(options));
}

void InterInstance::startWaiting() {
    while (inFlight_.size() < kMaxDownloadsAtOnce && !waiting_.empty()) {
        const int next = waiting_.front();
        // Taken off the queue before the call, because downLoadRes would otherwise find the
        // position still waiting and return. A position it turns down takes no slot, so the loop
        // moves on to the next; each turn shortens the queue, which ends the loop.
        waiting_.pop_front();
        downLoadRes(next);
    }
}

void InterInstance::archiveArrived(int position, bool ok, long status, const std::string& error) {
    // Frees the slot first; startWaiting counts the set when this method ends.
    inFlight_.erase(position);
    // Whatever became of this one, the next waiting download takes its place.
    struct Next {
        InterInstance* self;
        // A destructor covers the early returns as well as the normal end. As next is declared
        // before path and drop, it goes last: a failed archive is already removed, or a good one
        // listed as ready, when the next download starts.
        ~Next() { self->startWaiting(); }
    } next{this};
    const std::string path = archivePath(position);
    // Nothing that failed stays under the archive's name (the client never leaves half a file
    // there; this also drops an answer other than 200 and an archive left by an earlier launch).
    auto drop = [&path] {
        if (!path.empty()) std::remove(path.c_str());
    };
    if (!ok) {
        STAGE_LOGW(
            "house ads: the archive of position %d did not arrive (status %ld%s%s); not tried "
            "again this launch",
            position, status, error.empty() ? "" : ", ", error.c_str());
        drop();
        return;
    }
    // The check comes before unpacking, so an archive that fails it leaves no unpacked files.
    if (!getZipIsComplete(path, at(checks, size_t(position)))) {
        STAGE_LOGW("house ads: the archive of position %d failed its check; removed", position);
        drop();
        return;
    }
    ZipArchive zip;
    if (!zip.decompress(path)) {
        STAGE_LOGW("house ads: the archive of position %d could not be unpacked; removed",
                   position);
        drop();
        return;
    }
    // Reached only after arrival, check and unpacking have all succeeded; the position is stored
    // as text, the form isReady searches for.
    readyAds.push_back(std::to_string(position));
    // Becomes true with the fourth entry. Fewer leave it as it was, and later ones do not touch
    // it.
    if (readyAds.size() == 4) ready = true;
    STAGE_LOGI("house ads: position %d is ready (%zu ready)", position, readyAds.size());
}

// --- showing and reporting -------------------------------------------------------------------

void InterInstance::doshowInter(int position) {
    Scene* scene = Director::instance().getRunningScene();
    // The node name serves as the lock: while a "qvInter" child is on the scene, a second call
    // does nothing.
    if (!scene || scene->getChildByName("qvInter")) return;
    if (position < 0 || size_t(position) >= std::min(names.size(), ids.size())) {
        STAGE_LOGI("house ads: position %d is not configured; nothing is shown", position);
        return;
    }
    if (!isReady(position)) {
        STAGE_LOGI("house ads: position %d is not ready this launch; nothing is shown", position);
        return;
    }
    const std::string& name = names[size_t(position)];
    if (!isShowableName(name)) return;
    // Set before the report, which reads adId. An id of "12" gives 12, "abc" gives 0, and
    // "5000000000" is held at 2147483647 instead of being cut to its low bits.
    adId = int32_t(
        std::clamp<int64_t>(GameState::stolByme(ids[size_t(position)]), INT32_MIN, INT32_MAX));
    Node* layer = HouseAdLayout::load("QvInterstitialAd_" + name + ".ccbi", "InterLayer");
    if (!layer) return;
    scene->addChild(layer, 103, "qvInter");
    // Sent after the layer is on the scene, so a layout that was refused or did not load is not
    // reported as shown.
    upToServer("show");
}

void InterInstance::upToServer(const std::string& action) {
    // Must stay ahead of the body, which takes the value of sign at the moment it is built.
    if (action == "show") getUdid();  // a host that answers at once signs this report afresh
    const std::string server = AdSettings::houseAdServer();
    if (server.empty()) {
        STAGE_LOGI("house ads: no house-ad server is set; the \"%s\" report is not sent",
                   action.c_str());
        return;
    }
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = server + "/index.php/adAction";
    r.tag = "upToServer";
    r.headers = {"Content-Type: application/x-www-form-urlencoded"};
    r.body = HttpClient::formEncode({{"country", country},
                                     {"lang", lang},
                                     {"google_id", googleId},
                                     {"user_id", userId},
                                     {"ad_id", std::to_string(adId)},
                                     {"ad_palace_id", adPlace},
                                     {"life_time", std::to_string(lifeTime())},
                                     {"level", "0"},
                                     {"action", action},
                                     {"sign", sign},
                                     {"pkg_name", pkgName}});
    r.timeoutSeconds = 30;
    r.maxBodyBytes = 64u << 10;
    // Raised before sending, so an answer that came at once could not take the count below zero.
    // The callback captures no record, so the count also comes back down after clearInstance.
    ++reportsInFlight_;
    // The answer is not used.
    HttpClient::instance().send(std::move(r), [](const HttpResponse&) { --reportsInFlight_; });
}

// --- icon list -------------------------------------------------------------------------------

void InterInstance::addIconList(Node* parent, const Vec2& centre) {
    if (!parent) return;
    Sprite* bg = Sprite::create("overqvIncon.png");
    bg->setPosition(centre);
    bg->setScaleX(1.1f);
    bg->setScaleY(1.3f);
    bg->setOpacity(0);  // the fade-in starts from transparent, title included
    bg->setCascadeOpacityEnabled(true);
    parent->addChild(bg, 9, "overLayerBg");
    // Both parts last half a second, the fade in one piece and the scaling as 0.2 + 0.3, so they
    // end together. The scaling finishes at 1.0 both ways, replacing the 1.1 by 1.3 set above.
    bg->runAction(
        Spawn::create(FadeIn::create(0.5f),
                      Sequence::create(ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.3f, 1.0f))));
    Sprite* title = Sprite::create("game_icon.png");
    title->setScale(0.9f);
    const Size bgSize = bg->getContentSize();
    title->setPosition(bgSize.width / 2, bgSize.height / 2 + 85);
    bg->addChild(title);

    ScrollView* view = ScrollView::create(Size(595, 119));
    view->setPosition(centre);
    view->setAnchorPoint({0.5f, 0.5f});
    view->setDirection(ScrollView::Direction::Horizontal);
    // The width follows the configured count, ready or not.
    view->getContainer()->setContentSize(Size(15 + 130 * float(names.size()), 119));
    parent->addChild(view, 10, "myScorll");

    for (size_t k = 0; k < readyAds.size(); ++k) {
        // The icon's place follows k, its order of arrival, while entry carries the configured
        // position that picks the name. The delayed action keeps its own copy of the text and does
        // not depend on readyAds staying unchanged.
        const std::string entry = readyAds[k];
        Sprite* cell = Sprite::create("tubiaobiankuang1.png");
        cell->setContentSize(Size(118, 118));
        // Cells are 118 wide at a step of 130, which leaves gaps of 12. Centred at 74, the first
        // begins at 15; with 5 configured positions the container is 665 wide and the fifth cell
        // ends at 653.
        cell->setPosition(74 + 130 * float(k), 59);
        view->getContainer()->addChild(cell, 10, entry);
        addClipCCbi(cell, entry);
        // One more try for an icon that was missing, and a fresh start of its animation.
        const float delay = 5.22f + float(RandomEngine::instance().uniformReal(0.3, 1.5));
        // The wait lies between 5.52 and 6.72 seconds and is drawn per cell, so the icons do not
        // all restart together.
        cell->runAction(Sequence::create(DelayTime::create(delay), CallFunc::create([cell, entry] {
                                             // Clears the first icon before adding it again;
                                             // otherwise two would lie on top of each other.
                                             cell->removeAllChildren();
                                             InterInstance::getInstance()->addClipCCbi(cell, entry);
                                         })));
    }
}

// Builds the clipped icon for one cell. The clip is attached in the last step, so a return on the
// way leaves the cell with its frame picture and no icon, and the delayed second call can still
// fill it.
void InterInstance::addClipCCbi(Node* cell, const std::string& positionText) {
    if (!cell) return;
    Sprite* stencil = Sprite::create("tubiaobiankuang.png");
    stencil->setContentSize(Size(200, 200));
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setPosition(0, 0);
    clip->setInverted(false);
    clip->setAlphaThreshold(0.05f);
    const int64_t position = GameState::stolByme(positionText);
    if (position < 0 || size_t(position) >= names.size() ||
        !isShowableName(names[size_t(position)]))
        return;
    const std::string file = "QvIconAd_" + names[size_t(position)] + ".ccbi";
    // An icon that is not there is passed over quietly; HouseAdLayout::load would log a warning
    // for it.
    if (!isWritableExist(file)) return;
    Node* icon = HouseAdLayout::load(file, "QvIcon");
    if (!icon) return;
    // Carries the position as text, like the cell around it, so the icon can be traced back to its
    // entry in the lists.
    icon->setName(positionText);
    clip->addChild(icon);
    clip->setPosition(9, 9);
    cell->addChild(clip, -1);
}
