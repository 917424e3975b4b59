/*
 * Turns typed analytics calls into calls of static Java methods. The class's methods forward to
 * the free functions, which pair a Java class and method name with a JNI signature and an argument
 * list and pass them to send(), the single point that touches the bridge. Signature and arguments
 * must agree in number, order and type. The singleton carries no state that a call depends on.
 */
#include "UserBehaviorNative.h"

#include <vector>

using namespace stage;

namespace {

// Class names in JNI form, with slashes instead of dots. They must match the Java side exactly,
// which the C++ compiler cannot check.
constexpr const char* kFirebase = "utils/FireBaseLoggerUtils";
constexpr const char* kFacebook = "utils/FacebookLoggerUtils";
constexpr const char* kAppsFlyer = "qvinter/AppsFlyerUtil";
constexpr const char* kDataReport = "utils/DataReportUtil";

// "(" + n strings + ")V"
std::string stringsSignature(int n) {
    // For n = 2 the result is "(Ljava/lang/String;Ljava/lang/String;)V"; V stands for a void
    // return. The event name counts as one of the n strings.
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += "Ljava/lang/String;";
    return s + ")V";
}

void send(const char* cls, const char* method, const std::string& signature, ValueVector args) {
    HostBridge::current().callStatic(cls, method, signature, args);
}

}  // namespace

UserBehaviorNative* UserBehaviorNative::m_instance = nullptr;

UserBehaviorNative* UserBehaviorNative::instance() {
    if (!m_instance) m_instance = new UserBehaviorNative();
    return m_instance;
}

void UserBehaviorNative::release() {
    // The qualified name is needed: a plain release() here would be this static method calling
    // itself.
    if (m_instance) m_instance->Ref::release();
    m_instance = nullptr;
}

void UserBehaviorNative::FirebaseLogS(const std::string& event, const std::string& paramName,
                                      const std::string& paramValue) {
    FirebaseLoggerStringEvent(event, paramName, paramValue);
}

void UserBehaviorNative::FirebaseLogS(const std::string& event, const std::string& s1,
                                      const std::string& s2, const std::string& s3,
                                      const std::string& s4) {
    FirebaseLoggerStringEvent2(event, s1, s2, s3, s4);
}

void UserBehaviorNative::FirebaseLogI(const std::string& event, const std::string& paramName,
                                      int32_t value) {
    FirebaseLoggerIntEvent(event, paramName, value);
}

void UserBehaviorNative::facebookEvent(const std::string& event) { facebookevent(event); }

void UserBehaviorNative::appsFlyerS(const std::string& event) { appsFlyerEvent(event); }

void UserBehaviorNative::appsFlyerEvenI(const std::string& event, const std::string& paramName,
                                        int32_t value) {
    appsFlyerEventWithInt(event, paramName, value);
}

void UserBehaviorNative::DataReport(const std::string& event,
                                    const std::map<std::string, std::string>& params) {
    // Holds pointers into the caller's map, not copies, so it must not outlive this call.
    std::vector<const std::string*> flat;  // name, value, name, value, ... in name order
    for (const auto& [name, value] : params) {
        flat.push_back(&name);
        flat.push_back(&value);
    }
    // Pair k lies at 2k and 2k + 1: with three pairs, at(4) is the third name and at(5) its value.
    // The index is not checked, so each case may use only indexes below twice its own count.
    const auto at = [&](size_t i) -> const std::string& { return *flat[i]; };
    switch (params.size()) {
        case 0:
            DataReport0(event);
            break;
        case 1:
            DataReport1(event, at(0), at(1));
            break;
        case 3:
            DataReport3(event, at(0), at(1), at(2), at(3), at(4), at(5));
            break;
        case 5:
            DataReport5(event, at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8),
                        at(9));
            break;
        default:
            break;  // the service has no method for this many pairs
    }
}

void FirebaseLoggerStringEvent(const std::string& event, const std::string& paramName,
                               const std::string& paramValue) {
    send(kFirebase, "loggerStringEvent", stringsSignature(3), {event, paramName, paramValue});
}

void FirebaseLoggerStringEvent2(const std::string& event, const std::string& s1,
                                const std::string& s2, const std::string& s3,
                                const std::string& s4) {
    // The Java method name is the same as for three strings; the five-string signature selects the
    // overload.
    send(kFirebase, "loggerStringEvent", stringsSignature(5), {event, s1, s2, s3, s4});
}

void FirebaseLoggerIntEvent(const std::string& event, const std::string& paramName, int32_t value) {
    send(kFirebase, "loggerIntEvent", "(Ljava/lang/String;Ljava/lang/String;I)V",
         {event, paramName, Value(int(value))});
}

void facebookevent(const std::string& event) {
    send(kFacebook, "facebookEvent", stringsSignature(1), {event});
}

void appsFlyerEvent(const std::string& event) {
    send(kAppsFlyer, "appsFlyerEvent", stringsSignature(1), {event});
}

void appsFlyerEventWithInt(const std::string& event, const std::string& paramName, int32_t value) {
    send(kAppsFlyer, "appsFlyerEventWithInt", "(Ljava/lang/String;Ljava/lang/String;I)V",
         {event, paramName, Value(int(value))});
}

void DataReport0(const std::string& event) {
    send(kDataReport, "DataReport0", stringsSignature(1), {event});
}

void DataReport1(const std::string& event, const std::string& name, const std::string& value) {
    send(kDataReport, "DataReport1", stringsSignature(3), {event, name, value});
}

void DataReport3(const std::string& event, const std::string& n1, const std::string& v1,
                 const std::string& n2, const std::string& v2, const std::string& n3,
                 const std::string& v3) {
    // Seven strings are the event plus three pairs; the general count is 2 * pairs + 1, which
    // gives eleven for five pairs.
    send(kDataReport, "DataReport3", stringsSignature(7), {event, n1, v1, n2, v2, n3, v3});
}

void DataReport5(const std::string& event, const std::string& n1, const std::string& v1,
                 const std::string& n2, const std::string& v2, const std::string& n3,
                 const std::string& v3, const std::string& n4, const std::string& v4,
                 const std::string& n5, const std::string& v5) {
    send(kDataReport, "DataReport5", stringsSignature(11),
         {event, n1, v1, n2, v2, n3, v3, n4, v4, n5, v5});
}
