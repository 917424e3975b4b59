// The one place where an analytics event leaves the game: each operation forwards its event
// at once, unchanged, to one of the host's four analytics services (Firebase, Facebook,
// AppsFlyer, the data-report service) through the host bridge. Fire and forget: nothing is
// queued, nothing is read back, a service the host lacks drops the event silently.
//
// Text is UTF-8 bytes and reaches the host as Java strings built from them; an empty text is
// an empty Java string, never null. Game thread only.
//
// The operations are static so that callers without the object (and the free functions
// below) produce exactly the same host calls; `instance()->FirebaseLogS(...)` works as well.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "stage.h"

class UserBehaviorNative : public stage::Ref {
public:
    // Created on first use; release() destroys it and clears m_instance, so the next
    // instance() builds a fresh one. (release() hides Ref::release: never hold this object
    // in a RefPtr.)
    static UserBehaviorNative* instance();
    static void release();

    // utils/FireBaseLoggerUtils.loggerStringEvent with three or five strings.
    static void FirebaseLogS(const std::string& event, const std::string& paramName,
                             const std::string& paramValue);
    static void FirebaseLogS(const std::string& event, const std::string& s1, const std::string& s2,
                             const std::string& s3, const std::string& s4);
    // utils/FireBaseLoggerUtils.loggerIntEvent.
    static void FirebaseLogI(const std::string& event, const std::string& paramName, int32_t value);
    // utils/FacebookLoggerUtils.facebookEvent.
    static void facebookEvent(const std::string& event);
    // qvinter/AppsFlyerUtil.appsFlyerEvent and appsFlyerEventWithInt.
    static void appsFlyerS(const std::string& event);
    static void appsFlyerEvenI(const std::string& event, const std::string& paramName,
                               int32_t value);
    // utils/DataReportUtil.DataReport0/1/3/5 by the number of pairs (0, 1, 3 or 5), pairs in
    // byte-wise ascending name order (the map's order); any other count sends nothing.
    static void DataReport(const std::string& event,
                           const std::map<std::string, std::string>& params);

    static UserBehaviorNative* m_instance;
};

// The same host calls for code that holds no object.
void FirebaseLoggerStringEvent(const std::string& event, const std::string& paramName,
                               const std::string& paramValue);
void FirebaseLoggerStringEvent2(const std::string& event, const std::string& s1,
                                const std::string& s2, const std::string& s3,
                                const std::string& s4);
void FirebaseLoggerIntEvent(const std::string& event, const std::string& paramName, int32_t value);
void facebookevent(const std::string& event);
void appsFlyerEvent(const std::string& event);
void appsFlyerEventWithInt(const std::string& event, const std::string& paramName, int32_t value);
void DataReport0(const std::string& event);
void DataReport1(const std::string& event, const std::string& name, const std::string& value);
void DataReport3(const std::string& event, const std::string& n1, const std::string& v1,
                 const std::string& n2, const std::string& v2, const std::string& n3,
                 const std::string& v3);
void DataReport5(const std::string& event, const std::string& n1, const std::string& v1,
                 const std::string& n2, const std::string& v2, const std::string& n3,
                 const std::string& v3, const std::string& n4, const std::string& v4,
                 const std::string& n5, const std::string& v5);
