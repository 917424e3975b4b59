// The overlay and effect layouts as the game loads them: each reads without a fault or warning,
// has the registered root class, binds every member and handler its layer answers, and holds
// the timelines the game runs. The wrong member kinds are logged and leave the member empty.
#include "CountDownLayer.h"
#include "CrushRocket.h"
#include "DropItemsLayer.h"
#include "GameOverLayer.h"
#include "LoadccbInstance.h"
#include "RocketFire.h"
#include "RotiDiceLayer.h"
#include "SettingLayer.h"
#include "game/GameTestSupport.h"

using namespace stage;

// Approaches the layers from two sides: most tests load real .ccbi files through LoadccbInstance
// and inspect the node tree that comes back, while the last one builds layers with create() and
// calls bindMember and resolveButtonHandler itself. The loading tests need the generated resources
// and skip without them; the last one reads no layout and runs regardless. Every test judges the
// result partly by the warnings list inherited from the base fixture, so the moment at which that
// list is read or cleared decides which step a warning is blamed on.
class OverlayLayouts : public gametest::GameTest {};

struct LayoutCase {
    const char* file;
    const char* rootKind;
    // Names that must exist, not the full set: only hasSequence is asked for each, so further
    // timelines in the file do not fail the case.
    std::vector<std::string> sequences;
};

class OverlayLayoutFiles : public gametest::GameTest,
                           public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(OverlayLayoutFiles, LoadCleanlyWithTheirTimelines) {
    const LayoutCase& c = GetParam();
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Node* root = LoadccbInstance::getInstance()->loadFromCCB(c.file, nullptr);
    ASSERT_NE(root, nullptr) << c.file;
    EXPECT_STREQ(root->kindName(), c.rootKind) << c.file;
    EXPECT_TRUE(warnings.empty()) << c.file << ": " << (warnings.empty() ? "" : warnings.front());
    AnimationManager* a = LayoutAnimations::of(root);
    ASSERT_NE(a, nullptr);
    for (const auto& s : c.sequences) EXPECT_TRUE(a->hasSequence(s)) << c.file << " " << s;
    layer->addChild(root);
}

// The cases run as Files/OverlayLayoutFiles.LoadCleanlyWithTheirTimelines/0 to /5 in list order,
// so /3 is efxCrush_S_H.ccbi; inserting a case shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    Files, OverlayLayoutFiles,
    ::testing::Values(LayoutCase{"countdown.ccbi", "CountDownLayer", {"playin"}},
                      LayoutCase{"overLayer2.ccbi", "GameOverLayer", {"in", "in1", "out", "out1"}},
                      LayoutCase{"daojubanzi1.ccbi", "DropItemsLayer", {"in", "out", "play"}},
                      LayoutCase{"efxCrush_S_H.ccbi", "CrushRocket", {"S_S", "S_H"}},
                      LayoutCase{"efxCrush_S_H_OO.ccbi", "RocketFire", {"S_S", "S_H"}},
                      LayoutCase{"shaizizhuan.ccbi", "RotiDiceLayer", {"boom"}}));

TEST_F(OverlayLayouts, MembersAndHandlersAreBound) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    auto* registry = LoadccbInstance::getInstance();
    // dynamic_cast gives null both for a failed load and for a root of another class, so the one
    // ASSERT below covers both.
    auto* countdown =
        dynamic_cast<CountDownLayer*>(registry->loadFromCCB("countdown.ccbi", nullptr));
    ASSERT_NE(countdown, nullptr);
    EXPECT_NE(countdown->jili, nullptr);
    EXPECT_NE(countdown->xjili, nullptr);
    EXPECT_EQ(countdown->jili->getHandlerName(), "jili");
    EXPECT_EQ(countdown->xjili->getHandlerName(), "xjili");
    auto* over = dynamic_cast<GameOverLayer*>(registry->loadFromCCB("overLayer2.ccbi", nullptr));
    ASSERT_NE(over, nullptr);
    EXPECT_NE(over->lbHighScoreO, nullptr);
    EXPECT_NE(over->lbCurScoreO, nullptr);
    ASSERT_NE(over->playButton, nullptr);
    // Member and handler names are separate bindings: playButton answers with Restart1, while jili
    // and xjili use one name for both.
    EXPECT_EQ(over->playButton->getHandlerName(), "Restart1");
    auto* items = dynamic_cast<DropItemsLayer*>(registry->loadFromCCB("daojubanzi1.ccbi", nullptr));
    ASSERT_NE(items, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(items->icons[i], nullptr) << i;
        EXPECT_NE(items->boards[i], nullptr) << i;
    }
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings.front());
    for (Node* n :
         {static_cast<Node*>(countdown), static_cast<Node*>(over), static_cast<Node*>(items)})
        layer->addChild(n);
}

TEST_F(OverlayLayouts, SettingsPanelInsideThePlayLayoutHasItsPictureAndBothButtons) {
    if (!gametest::resourcesPresent()) GTEST_SKIP() << "resources not generated";
    Node* root = LoadccbInstance::getInstance()->loadFromCCB("game3Layer.ccbi", nullptr);
    ASSERT_NE(root, nullptr);
    layer->addChild(root);
    // A std::function rather than a plain lambda, because the body has to call itself by name. It
    // searches depth first, testing a node before its children, and returns the first SettingLayer
    // or null.
    std::function<SettingLayer*(Node*)> find = [&](Node* n) -> SettingLayer* {
        if (auto* s = dynamic_cast<SettingLayer*>(n)) return s;
        for (const auto& c : n->getChildren())
            if (SettingLayer* s = find(c.get())) return s;
        return nullptr;
    };
    SettingLayer* panel = find(root);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->on, nullptr) << "\"on\" is the sound button's picture";
    EXPECT_EQ(panel->on->getPictureName(), SettingLayer::kSoundOnPicture);
    std::vector<std::string> handlers;
    std::function<void(Node*)> collect = [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n)) handlers.push_back(b->getHandlerName());
        for (const auto& c : n->getChildren()) collect(c.get());
    };
    collect(panel);
    // An exact comparison in tree order, parents first: a missing, extra or swapped button fails.
    // test_settings_panel.cpp presses "2" for sound and "1" for restart.
    EXPECT_EQ(handlers, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(warningsWith("was not"), 0u) << (warnings.empty() ? "" : warnings.front());
}

TEST_F(OverlayLayouts, MembersOfTheWrongKindAreLoggedAndLeftEmpty) {
    struct Case {
        LayoutOwner* owner;
        const char* member;
    };
    RefPtr<CountDownLayer> countdown(CountDownLayer::create());
    RefPtr<GameOverLayer> over(GameOverLayer::create());
    RefPtr<SettingLayer> settings(SettingLayer::create());
    RefPtr<DropItemsLayer> items(DropItemsLayer::create());
    const Case cases[] = {{countdown.get(), "jili"},  {countdown.get(), "xjili"},
                          {over.get(), "playButton"}, {settings.get(), "on"},
                          {items.get(), "2icon"},     {items.get(), "diban3"}};
    for (const auto& c : cases) {
        // Cleared for each case so that the count of 1 belongs to this bind alone.
        warnings.clear();
        // True means the name is known, even though a plain Node is the wrong kind and is not
        // kept; an unknown name returns false, as checked further down.
        EXPECT_TRUE(c.owner->bindMember(c.member, Node::create())) << c.member;
        EXPECT_EQ(warnings.size(), 1u) << c.member;
    }
    EXPECT_EQ(countdown->jili, nullptr);
    EXPECT_EQ(over->playButton, nullptr);
    EXPECT_EQ(settings->on, nullptr);
    // "2icon" belongs to icons[1]: the names count from 1, the array from 0.
    EXPECT_EQ(items->icons[1], nullptr);
    // Names a layer does not know are not taken (the reader logs them as unbound).
    EXPECT_FALSE(countdown->bindMember("restart", Node::create()));
    EXPECT_FALSE(settings->bindMember("restart", Node::create()));
    // No layer resolves a handler it does not have.
    EXPECT_EQ(settings->resolveButtonHandler("3"), nullptr);
    EXPECT_EQ(items->resolveButtonHandler("xuan4"), nullptr);
    EXPECT_EQ(over->resolveButtonHandler("Restart2"), nullptr);
}
