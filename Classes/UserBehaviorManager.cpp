/*
 * Judges whether the rating prompt is due and leaves the answer in a GameState flag for others to
 * act on.
 */
#include "UserBehaviorManager.h"

#include "GameState.h"
#include "SpecialEfficiency.h"

using namespace stage;

UserBehaviorManager* UserBehaviorManager::create() {
    return makeAutoreleased<UserBehaviorManager>();
}

int64_t UserBehaviorManager::stolByme(const std::string& text) { return GameState::stolByme(text); }

void UserBehaviorManager::pingfenSystem() {
    Settings& store = Settings::instance();
    if (store.getBool("is canDp updated")) return;
    const int64_t elapsed = SpecialEfficiency::getNowTime() - stolByme(store.getString("firstUp"));
    // Strictly more: at exactly 86400 s the flag keeps its value.
    if (elapsed > 86400) GameState::getInstance()->ratingDue = true;
}
