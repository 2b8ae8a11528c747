// The working-directory rule on real folders: a fake install (prefix/bin, prefix/lib/zemlo,
// prefix/share/zemlo), a home and a data home of the test's own, and the real shell finding the
// simulator the way a run's sim.bat does.
#include "app/WorkingDirectory.h"
#include "run/ScriptProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable)
        fs::permissions(path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder removed with everything in it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zemlo-workdir-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// An environment variable set for a test's length, then put back as it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = ::getenv(name))
            saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// The current directory changed for a test's length.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const fs::path& path) : saved_(fs::current_path()) {
        fs::current_path(path);
    }
    ~ScopedCurrentDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

const std::vector<std::string> kWorkloads = {"applu.ss", "compress95.ss"};
const std::vector<std::string> kData = {"applu.in", "bigtest.in", "zemlo.avi"};

class WorkingDirectoryRule : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        for (const std::string& name : kWorkloads)
            Write(workloads() / name, "program " + name, true);
        for (const std::string& name : kData)
            Write(data() / name, "data " + name);
        fs::create_directories(home());
        env_["HOME"] = home().string();
        env_["XDG_DATA_HOME"] = (scratch_.root() / "data-home").string();
    }

    fs::path prefix() const { return scratch_.root() / "usr"; }
    fs::path bin() const { return prefix() / "bin"; }
    fs::path workloads() const { return prefix() / "lib/zemlo"; }
    fs::path data() const { return prefix() / "share/zemlo"; }
    fs::path home() const { return scratch_.root() / "home"; }
    fs::path userFolder() const { return scratch_.root() / "data-home/zemlo/work"; }

    std::function<const char*(const char*)> getenv() const {
        return [this](const char* name) -> const char* {
            const auto it = env_.find(name);
            return it == env_.end() ? nullptr : it->second.c_str();
        };
    }

    std::optional<std::string> Choose(const fs::path& current) const {
        return app::ChooseWorkingDirectory(current.string(), app::InstalledFilesBeside(bin()),
                                           getenv());
    }

    // Each installed file is linked by its absolute path.
    void ExpectLinkedToTheInstall(const fs::path& folder) const {
        for (const std::string& name : kWorkloads) {
            ASSERT_TRUE(fs::is_symlink(folder / name)) << name;
            EXPECT_EQ(fs::read_symlink(folder / name), workloads() / name);
        }
        for (const std::string& name : kData) {
            ASSERT_TRUE(fs::is_symlink(folder / name)) << name;
            EXPECT_EQ(fs::read_symlink(folder / name), data() / name);
        }
    }

    Scratch scratch_;
    std::map<std::string, std::string> env_;
};

TEST_F(WorkingDirectoryRule, FromTheHomeDirectoryTheUserFolderIsMadeWithLinksToTheInstall) {
    const std::optional<std::string> chosen = Choose(home());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, userFolder().string());
    ExpectLinkedToTheInstall(userFolder());
    EXPECT_EQ(Read(userFolder() / "compress95.ss"), "program compress95.ss");
    EXPECT_EQ(Read(userFolder() / "zemlo.avi"), "data zemlo.avi");
    // Nothing at all lands in the home directory.
    EXPECT_TRUE(fs::is_empty(home()));
}

// What makes the current directory a working directory of its own, and what does not.
struct FolderCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool kept;
};

// Test rows print as their names.
void PrintTo(const FolderCase& row, std::ostream* os) {
    *os << row.name;
}

class CurrentFolder : public WorkingDirectoryRule,
                      public testing::WithParamInterface<FolderCase> {};

TEST_P(CurrentFolder, IsKeptOnlyWhenItHoldsASimulatorOrABenchmark) {
    const fs::path current = scratch_.root() / "current";
    fs::create_directories(current);
    GetParam().make(current);
    const std::optional<std::string> chosen = Choose(current);
    ASSERT_TRUE(chosen);
    if (GetParam().kept) {
        EXPECT_EQ(*chosen, current.string());
        EXPECT_FALSE(fs::exists(userFolder())) << "a kept folder makes no user folder";
    } else {
        EXPECT_EQ(*chosen, userFolder().string());
        ExpectLinkedToTheInstall(userFolder());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentFolder,
    testing::Values(
        FolderCase{"Simulator", [](const fs::path& d) { Write(d / "sim-zemlo.exe", "", true); },
                   true},
        FolderCase{"Benchmark", [](const fs::path& d) { Write(d / "perl.ss", ""); }, true},
        FolderCase{"LinkToABenchmark",
                   [](const fs::path& d) {
                       Write(d / "elsewhere/mine", "");
                       fs::create_symlink(d / "elsewhere/mine", d / "mine.ss");
                   },
                   true},
        FolderCase{"Empty", [](const fs::path&) {}, false},
        FolderCase{"OtherFiles",
                   [](const fs::path& d) {
                       Write(d / "notes.txt", "");
                       Write(d / "simulator.exe", "");
                       Write(d / "sim-zemlo.exe.old", "");
                       Write(d / "applu.ss.bak", "");
                   },
                   false},
        FolderCase{"UpperCaseSuffix", [](const fs::path& d) { Write(d / "APPLU.SS", ""); }, false},
        FolderCase{"HiddenName", [](const fs::path& d) { Write(d / ".ss", ""); }, false},
        FolderCase{"FolderNamedLikeABenchmark",
                   [](const fs::path& d) { fs::create_directories(d / "applu.ss"); }, false},
        FolderCase{"DanglingLink",
                   [](const fs::path& d) { fs::create_symlink(d / "gone", d / "applu.ss"); },
                   false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST_F(WorkingDirectoryRule, ACurrentDirectoryThatIsGoneMeansTheUserFolder) {
    EXPECT_EQ(Choose(""), userFolder().string());
    EXPECT_EQ(Choose(scratch_.root() / "no-such-folder"), userFolder().string());
}

TEST_F(WorkingDirectoryRule, AUsersOwnFilesAndLinksAreNeverReplaced) {
    fs::create_directories(userFolder());
    Write(userFolder() / "applu.ss", "my own applu");
    fs::create_symlink("/nonexistent/bigtest.in", userFolder() / "bigtest.in");
    Write(home() / "my.avi", "my clip");
    fs::create_symlink(home() / "my.avi", userFolder() / "zemlo.avi");

    ASSERT_EQ(Choose(home()), userFolder().string());
    EXPECT_FALSE(fs::is_symlink(userFolder() / "applu.ss"));
    EXPECT_EQ(Read(userFolder() / "applu.ss"), "my own applu");
    EXPECT_EQ(fs::read_symlink(userFolder() / "bigtest.in"), "/nonexistent/bigtest.in");
    EXPECT_EQ(fs::read_symlink(userFolder() / "zemlo.avi"), home() / "my.avi");
    // The rest is linked as usual.
    EXPECT_EQ(fs::read_symlink(userFolder() / "compress95.ss"), workloads() / "compress95.ss");
    EXPECT_EQ(fs::read_symlink(userFolder() / "applu.in"), data() / "applu.in");
}

TEST_F(WorkingDirectoryRule, EveryStartAddsWhatIsMissingAndOnlyThat) {
    ASSERT_EQ(Choose(home()), userFolder().string());
    // The user deletes a link; an upgrade brings a new workload.
    fs::remove(userFolder() / "applu.in");
    Write(workloads() / "swim.ss", "program swim.ss", true);
    Write(data() / "swim.in", "data swim.in");

    const std::vector<std::string> linked =
        app::LinkMissingInstalledFiles(userFolder().string(), app::InstalledFilesBeside(bin()));
    EXPECT_EQ(linked, (std::vector<std::string>{"swim.ss", "applu.in", "swim.in"}));
    ExpectLinkedToTheInstall(userFolder());
    EXPECT_EQ(fs::read_symlink(userFolder() / "swim.ss"), workloads() / "swim.ss");
    EXPECT_TRUE(
        app::LinkMissingInstalledFiles(userFolder().string(), app::InstalledFilesBeside(bin()))
            .empty());
}

// A window started from a terminal inside the user folder: it holds benchmarks, and it is
// still completed.
TEST_F(WorkingDirectoryRule, StartedInsideTheUserFolderItIsStillCompleted) {
    ASSERT_EQ(Choose(home()), userFolder().string());
    fs::remove(userFolder() / "zemlo.avi");
    EXPECT_EQ(Choose(userFolder()), userFolder().string());
    EXPECT_TRUE(fs::is_symlink(userFolder() / "zemlo.avi"));
}

TEST_F(WorkingDirectoryRule, WithoutAnInstallTheUserFolderIsMadeEmpty) {
    fs::remove_all(prefix() / "lib");
    fs::remove_all(prefix() / "share");
    ASSERT_EQ(Choose(home()), userFolder().string());
    EXPECT_TRUE(fs::is_empty(userFolder()));
}

TEST_F(WorkingDirectoryRule, AUserFolderThatCannotBeMadeLeavesTheWindowWhereItIs) {
    Write(scratch_.root() / "a-file", "");
    env_["XDG_DATA_HOME"] = (scratch_.root() / "a-file").string();
    EXPECT_EQ(Choose(home()), std::nullopt);
}

struct DataHomeCase {
    const char* name;
    const char* xdgDataHome; // nullptr: unset
    const char* expected;    // under the scratch root
};

void PrintTo(const DataHomeCase& row, std::ostream* os) {
    *os << row.name;
}

class DataHome : public WorkingDirectoryRule, public testing::WithParamInterface<DataHomeCase> {};

TEST_P(DataHome, NamesTheUserFolder) {
    if (GetParam().xdgDataHome)
        env_["XDG_DATA_HOME"] = GetParam().xdgDataHome[0] == '/'
                                    ? (scratch_.root().string() + GetParam().xdgDataHome)
                                    : GetParam().xdgDataHome;
    else
        env_.erase("XDG_DATA_HOME");
    EXPECT_EQ(app::UserWorkingDirectory(getenv()), scratch_.root().string() + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataHome,
    testing::Values(DataHomeCase{"Set", "/xdg", "/xdg/zemlo/work"},
                    DataHomeCase{"Unset", nullptr, "/home/.local/share/zemlo/work"},
                    DataHomeCase{"Empty", "", "/home/.local/share/zemlo/work"},
                    // The base directory rules ignore a relative one.
                    DataHomeCase{"Relative", "xdg", "/home/.local/share/zemlo/work"}),
    [](const testing::TestParamInfo<DataHomeCase>& info) { return info.param.name; });

// The process-wide part, as main() calls it: the test program's own folder has no install
// beside it, so only the folder and PATH change.
TEST_F(WorkingDirectoryRule, EnteringChangesTheCurrentDirectoryAndPath) {
    const std::string inherited = ::getenv("PATH") ? ::getenv("PATH") : "";
    const ScopedEnvironment path("PATH", inherited);
    const ScopedEnvironment dataHome("XDG_DATA_HOME", env_["XDG_DATA_HOME"]);
    const ScopedCurrentDirectory inHome(home());

    app::EnterWorkingDirectory();
    EXPECT_EQ(fs::current_path(), userFolder());
    EXPECT_EQ(std::string(::getenv("PATH")),
              fs::canonical("/proc/self/exe").parent_path().string() + ":" + inherited);
}

// The order a run's sim.bat finds its simulator in: the working directory, then the window
// program's folder, then the inherited PATH. Each candidate says where it is.
struct SearchCase {
    const char* name;
    bool inWorkingDirectory;
    bool besideTheProgram;
    bool onPath;
    const char* found;
};

void PrintTo(const SearchCase& row, std::ostream* os) {
    *os << row.name;
}

class SimulatorSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(SimulatorSearch, WorkingDirectoryThenProgramFolderThenPath) {
    Scratch scratch;
    const fs::path work = scratch.root() / "work";
    const fs::path bin = scratch.root() / "bin";
    const fs::path onPath = scratch.root() / "on-path";
    const auto simulator = [&](const fs::path& folder, const std::string& tag) {
        Write(folder / "sim-zemlo.exe", "#!/bin/sh\necho " + tag + " > found.txt\n", true);
    };
    fs::create_directories(work);
    fs::create_directories(bin);
    fs::create_directories(onPath);
    if (GetParam().inWorkingDirectory)
        simulator(work, "work");
    if (GetParam().besideTheProgram)
        simulator(bin, "program");
    if (GetParam().onPath)
        simulator(onPath, "path");
    Write(work / "sim.bat", "sim-zemlo.exe\n");

    std::optional<ProcessInformation> started;
    {
        const std::string inherited = onPath.string() + ":/usr/bin:/bin";
        const ScopedEnvironment path(
            "PATH", app::PathWithProgramDirectory(bin.string(), inherited.c_str()));
        const ScopedCurrentDirectory inWork(work);
        started = StartScript("sim.bat");
    }

    ASSERT_TRUE(started);
    int status = 0;
    ASSERT_EQ(::waitpid(started->processId, &status, 0), started->processId);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read(work / "found.txt"), std::string(GetParam().found) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorSearch,
    testing::Values(SearchCase{"AllThree", true, true, true, "work"},
                    SearchCase{"BesideTheProgramAndOnPath", false, true, true, "program"},
                    SearchCase{"OnlyOnPath", false, false, true, "path"}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

} // namespace
