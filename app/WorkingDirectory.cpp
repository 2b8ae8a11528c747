#include "app/WorkingDirectory.h"

#include "InstallLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The shell's sim-*.exe and *.ss: a leading dot is never matched by a pattern's "*".
bool IsSimulatorOrBenchmarkName(const std::string& name) {
    if (name.empty() || name.front() == '.')
        return false;
    return (name.rfind("sim-", 0) == 0 && EndsWith(name, ".exe") && name.size() >= 8) ||
           EndsWith(name, ".ss");
}

// The names of the files (or links to files) in a folder, sorted so that links are made in
// the same order every time. None when the folder cannot be read.
std::vector<std::string> FileNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasEntry(const std::string& path) {
    struct stat st;
    // lstat: a dangling link is an entry too, and a user's.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string HomeDirectory(const std::function<const char*(const char*)>& getenv) {
    const char* home = getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

InstalledFiles InstalledFilesBeside(const std::string& programDirectory) {
    const fs::path bin(programDirectory);
    return {(bin / install_layout::WorkloadsFromBin).lexically_normal().string(),
            (bin / install_layout::DataFromBin).lexically_normal().string()};
}

bool HoldsSimulatorOrBenchmark(const std::string& directory) {
    // The name first: a home directory may hold thousands of entries, and only a few are
    // worth a stat.
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (IsSimulatorOrBenchmarkName(it->path().filename().string()) &&
            it->is_regular_file(statusError))
            return true;
    }
    return false;
}

std::string UserWorkingDirectory(const std::function<const char*(const char*)>& getenv) {
    const char* dataHome = getenv("XDG_DATA_HOME");
    const std::string base = (dataHome && dataHome[0] == '/')
                                 ? std::string(dataHome)
                                 : HomeDirectory(getenv) + "/.local/share";
    return base + "/zemlo/work";
}

std::vector<std::string> LinkMissingInstalledFiles(const std::string& directory,
                                                   const InstalledFiles& installed) {
    std::vector<std::string> linked;
    for (const std::string& folder : {installed.programs, installed.data}) {
        if (folder.empty())
            continue;
        for (const std::string& name : FileNames(folder)) {
            const std::string link = directory + "/" + name;
            if (HasEntry(link))
                continue;
            const std::string target = (fs::absolute(folder) / name).lexically_normal().string();
            if (::symlink(target.c_str(), link.c_str()) == 0)
                linked.push_back(name);
        }
    }
    return linked;
}

std::optional<std::string>
ChooseWorkingDirectory(const std::string& current, const InstalledFiles& installed,
                       const std::function<const char*(const char*)>& getenv) {
    const std::string user = UserWorkingDirectory(getenv);
    if (!current.empty() && HoldsSimulatorOrBenchmark(current) && !SameFolder(current, user))
        return current;
    std::error_code ec;
    fs::create_directories(user, ec);
    if (ec || !fs::is_directory(user, ec))
        return std::nullopt;
    LinkMissingInstalledFiles(user, installed);
    return user;
}

std::string PathWithProgramDirectory(const std::string& programDirectory,
                                     const char* inheritedPath) {
    if (!inheritedPath)
        return programDirectory + ":/usr/local/bin:/usr/bin:/bin";
    if (!*inheritedPath)
        return programDirectory;
    return programDirectory + ":" + inheritedPath;
}

std::string RunningProgramDirectory() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

void EnterWorkingDirectory() {
    const std::string programDirectory = RunningProgramDirectory();
    std::error_code ec;
    const std::string current = fs::current_path(ec).string();
    const InstalledFiles installed =
        programDirectory.empty() ? InstalledFiles{} : InstalledFilesBeside(programDirectory);
    const std::optional<std::string> chosen =
        ChooseWorkingDirectory(ec ? std::string() : current, installed, ::getenv);
    if (chosen && *chosen != current)
        fs::current_path(*chosen, ec);
    if (!programDirectory.empty())
        ::setenv("PATH", PathWithProgramDirectory(programDirectory, ::getenv("PATH")).c_str(), 1);
}

} // namespace app
