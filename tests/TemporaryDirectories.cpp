#include "tests/TemporaryDirectories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>
#include <vector>

namespace testsupport {
namespace {

std::mutex madeLock;
std::vector<std::string> made; // by the test that runs now

// Without this every run of the suite left thousands of directories behind, some holding a
// workload's output.
class RemoveWhenPassed : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        std::vector<std::string> directories;
        {
            std::lock_guard<std::mutex> hold(madeLock);
            directories.swap(made);
        }
        const bool keep = test.result()->Failed();
        for (const std::string& directory : directories) {
            if (keep) {
                std::cout << "kept for inspection: " << directory << std::endl;
                continue;
            }
            std::error_code ignored; // one that cannot go is left, as before
            std::filesystem::remove_all(directory, ignored);
        }
    }
};

// Installed before main, so that a directory made by the first test is already covered.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RemoveWhenPassed);
    return true;
}();

} // namespace

std::string MakeTemporaryDirectory(const std::string& prefix) {
    // In its plain form (no "//" where the temporary directory ends in a slash): the kernel
    // names working directories that way, and tests compare a process's with it.
    std::string pattern = std::filesystem::path(testing::TempDir() + "/" + prefix + "-XXXXXX")
                              .lexically_normal()
                              .string();
    if (!::mkdtemp(pattern.data()))
        return {};
    std::lock_guard<std::mutex> hold(madeLock);
    made.push_back(pattern);
    return pattern;
}

} // namespace testsupport
