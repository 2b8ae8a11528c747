#pragma once

#include <string>

namespace testsupport {

// A new directory under the test temporary directory, named from the prefix. It is removed with
// everything in it when the test that made it ends well (passed or skipped); a failed test's
// directories are kept, and named in its output, so that what its processes wrote can be read.
// Empty when it cannot be made.
std::string MakeTemporaryDirectory(const std::string& prefix);

} // namespace testsupport
