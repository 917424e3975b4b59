// Where the program finds the files it ships, from any working directory: in a build tree
// beside the program, in an install relative to the program (a moved tree or one staged under
// DESTDIR still works), else under the prefix it was configured for. Plain path functions; any
// thread may call them.
#pragma once

#include <string>
#include <vector>

namespace pipfuse {

// The folder of the running program, links resolved; "." when the system does not say.
std::string executableDir();

// The first of `candidates` that is a directory, relative ones taken from `exeDir`; the first
// candidate (made absolute the same way) when none is, so that the caller's warning names it.
std::string firstExistingDir(const std::string& exeDir, const std::vector<std::string>& candidates);

// The resource folder: exeDir/resources (a build tree), then the install's.
std::string defaultResourceDir(const std::string& exeDir);

}  // namespace pipfuse
