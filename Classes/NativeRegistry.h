// The native methods the Java host calls into the library, by name: one table that the JNI
// exports, the control protocol's "native" command and the desktop host all go through, so
// every caller gets the same argument checks and the same hand-over to the game thread.
//
// call() may be used on any thread. It checks the arguments first (on the calling thread,
// touching no game state), then runs the method at once when called on the game thread, or
// posts it to the game-thread task queue (it then runs at the start of the next frame).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Value.h"

class NativeRegistry {
public:
    // Java parameter kinds: String (a JSON string; null reads as empty text, as a null Java
    // string does), String[] (an array of those), int (an integral number in the int32 range).
    enum class Param { String, StringArray, Int };
    enum class Result { Done, Posted, Unknown, BadArguments };

    struct Method {
        std::string name;       // the Java method name, "nativeGiveReward"
        std::string javaClass;  // its class below the package root, "irBidding/AdcbNative"
        std::vector<Param> params;
        // Acts at once; game thread only. Arguments are checked and normalised: strings as
        // String, string arrays as Arrays of String, ints as Int.
        std::function<void(const stage::ValueVector&)> run;
    };

    // Every native method of the host interface, in the order of its classes.
    static const std::vector<Method>& methods();
    static const Method* find(const std::string& name);

    // Unknown: no such method. BadArguments: `error` (when given) names the argument at fault.
    static Result call(const std::string& name, const stage::ValueVector& args,
                       std::string* error = nullptr);
};
