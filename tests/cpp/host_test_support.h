// Helpers of the host tests: temporary directory trees, and children that run
// a piece of the host in a process of their own (the host starts once per
// process), reporting through their standard output.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "inkmere-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    std::string mkdir(const std::string& rel) const {
        fs::create_directories(path(rel));
        return path(rel);
    }
    std::string touch(const std::string& rel) const {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel)).put('x');
        return path(rel);
    }

private:
    std::string root_;
};

inline const char* const kKnobs[] = {
    "COREHOST_TRACE", "NETCORE_WRAPPER_NETCORE_DIR_ardvel", "NETCORE_WRAPPER_ASSEMBLY_DIR_ardvel",
    "INKMERE_STANDIN_FAIL", "INKMERE_STANDIN_MISSING", "INKMERE_STANDIN_LOG",
};

struct ChildResult {
    int exit_code = -1;
    std::vector<std::string> trace;    // lines ending in "\r\n", without it
    std::vector<std::string> reports;  // the child's own "\n" lines
};

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs `body` in a forked child with the host's variables cleared and `env`
// applied. The child ends through exit(), so the host's shutdown runs.
inline ChildResult run_child(const Env& env, const std::function<int()>& body) {
    std::fflush(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        for (const char* knob : kKnobs) ::unsetenv(knob);
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        int rc = 0;
        try {
            rc = body();
        } catch (const std::exception& e) {
            std::printf("uncaught: %s\n", e.what());
            rc = 98;
        }
        std::fflush(stdout);
        std::exit(rc);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    ChildResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = out.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            result.trace.push_back(std::move(line));
        } else {
            result.reports.push_back(std::move(line));
        }
    }
    return result;
}

// A report line of the child.
inline void report(const std::string& line) { std::printf("%s\n", line.c_str()); }

}  // namespace host_test
