#include "UserBehaviorNative.h"

using namespace stage;

UserBehaviorNative* UserBehaviorNative::m_instance = nullptr;

UserBehaviorNative* UserBehaviorNative::instance() {
    if (!m_instance) m_instance = new UserBehaviorNative();
    return m_instance;
}

void UserBehaviorNative::release() {
    if (m_instance) m_instance->Ref::release();
    m_instance = nullptr;
}

void UserBehaviorNative::FirebaseLogS(const std::string& event, const std::string& name, const std::string& value) {
    HostBridge::current().callStatic("utils/FireBaseLoggerUtils", "loggerStringEvent",
                                     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                                     {Value(event), Value(name), Value(value)});
}
