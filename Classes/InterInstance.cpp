#include "InterInstance.h"

#include "AdUtil.h"
#include "GameState.h"
#include "LoadccbInstance.h"

using namespace stage;

InterInstance* InterInstance::mInstance = nullptr;

InterInstance* InterInstance::getInstance() {
    if (!mInstance) mInstance = new InterInstance();
    return mInstance;
}

void InterInstance::clearInstance() {
    if (mInstance) mInstance->release();
    mInstance = nullptr;
}

void InterInstance::initadMap(const std::string& tag) {
    STAGE_LOGD("house ads: configuration request \"%s\" not built yet", tag.c_str());
}

void InterInstance::downLoadRes(int position) {
    STAGE_LOGD("house ads: download of position %d not built yet", position);
}

void InterInstance::doshowInter(int position) {
    Scene* scene = Director::instance().getRunningScene();
    if (!scene || scene->getChildByName("qvInter")) return;
    if (position < 0 || size_t(position) >= names.size()) return;
    adId = int32_t(GameState::stolByme(size_t(position) < ids.size() ? ids[size_t(position)] : ""));
    Node* layer = LoadccbInstance::getInstance()->loadFromCCB("QvInterstitialAd_" + names[size_t(position)] + ".ccbi", nullptr);
    if (!layer) return;
    scene->addChild(layer, 103, "qvInter");
    upToServer("show");
}

void InterInstance::upToServer(const std::string& action) {
    STAGE_LOGD("house ads: report \"%s\" not built yet", action.c_str());
}

bool InterInstance::isWritableExist(const std::string& fileName) const {
    return FileUtils::instance().isFileExist(FileUtils::instance().writablePath() + "/" + fileName);
}

void nativebackToc(const std::vector<std::string>& urls, const std::vector<std::string>& checks,
                   const std::vector<std::string>& names, const std::vector<std::string>& ids, int32_t backGap,
                   int32_t ignoredNum, int32_t protectNum) {
    (void)ignoredNum;
    InterInstance* inter = InterInstance::getInstance();
    inter->backGap = backGap;
    interPacingConfigurationArrived(protectNum);
    const auto at = [](const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : std::string(); };
    for (size_t i = 0; i < names.size(); ++i) {
        inter->urls.push_back(at(urls, i));
        inter->checks.push_back(at(checks, i));
        inter->names.push_back(names[i]);
        inter->ids.push_back(at(ids, i));
    }
    for (size_t p = 0; p < names.size(); ++p) inter->downLoadRes(int(p));
}
