// The native methods the Java host calls into the library, by name, for the callers that play
// the host outside a JVM: the control protocol's "native" command and the desktop host. Each
// entry checks its arguments (strings, string arrays, ints, in the Java parameter order) and
// calls the plain C++ function the JNI export calls too. Game thread only.
#pragma once

#include <string>

#include "base/Value.h"

namespace pipfuse {

enum class NativeCall { Done, Unknown, BadArguments };

// Calls native method `name` with `args`; on BadArguments `error` says which argument is wrong.
NativeCall callNative(const std::string& name, const stage::ValueVector& args, std::string& error);
bool hasNative(const std::string& name);

}  // namespace pipfuse
