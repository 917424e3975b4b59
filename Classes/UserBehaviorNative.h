// The one place where an analytics event leaves the game: each call is forwarded at once to
// the host's analytics services through the host bridge. Fire and forget. Game thread only.
#pragma once

#include <string>

#include "stage.h"

class UserBehaviorNative : public stage::Ref {
public:
    static UserBehaviorNative* instance();
    static void release();
    static void FirebaseLogS(const std::string& event, const std::string& name, const std::string& value);

private:
    static UserBehaviorNative* m_instance;
};
