#include "UserBehaviorCollect.h"

int32_t UserBehaviorCollect::countdown20 = 0;
int32_t UserBehaviorCollect::countdown30 = 0;

void UserBehaviorCollect::saveFirstInTime() {}
void UserBehaviorCollect::saveBackTime() {}
void UserBehaviorCollect::play_every_20min() {}
void UserBehaviorCollect::play_every_30min() {}
