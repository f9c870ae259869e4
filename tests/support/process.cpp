/*
 * Starts child processes and looks into them through /proc. Spawn gives a pid that WaitExit later
 * reaps; in between, the same pid serves to find files the child holds open that have no directory
 * entry.
 */
#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace perekod::testing {

pid_t Spawn(const std::vector<std::string>& argv, const ChildStreams& streams, int& error) {
    // posix_spawn takes non-const char pointers, so they point into this copy, which outlives the
    // call.
    std::vector<std::string> strings = argv;
    std::vector<char*> args;
    for (std::string& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const struct {
        int fd;
        const std::string& path;
        int flags;
    } ends[] = {{0, streams.in, O_RDONLY},
                {1, streams.out, O_WRONLY | O_CREAT | O_TRUNC},
                {2, streams.err, O_WRONLY | O_CREAT | O_TRUNC}};
    for (const auto& end : ends) {
        if (end.path.empty())
            posix_spawn_file_actions_addclose(&actions, end.fd);
        else
            posix_spawn_file_actions_addopen(&actions, end.fd, end.path.c_str(), end.flags, 0644);
    }
    // Actions run in the order added, so the standard streams are settled before everything from 3
    // up is closed.
    if (streams.close_others) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    // A child killed by SIGKILL (9) gives 137, as a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::set<std::string> DirEntries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

std::size_t UnnamedFilesIn(pid_t pid, const std::string& dir) {
    // Linux ends the /proc link of an open file that has no name with this text.
    static constexpr std::string_view kUnnamed = " (deleted)";
    std::size_t count = 0;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (const std::string& fd : DirEntries(fds)) {
        char target[4096];
        // readlink adds no terminating null, so the length comes from n; a descriptor closed since
        // the listing fails here and is skipped.
        const ssize_t n = ::readlink((fds + fd).c_str(), target, sizeof target);
        if (n <= 0) continue;
        const std::string_view path(target, static_cast<std::size_t>(n));
        if (path.starts_with(dir) && path.ends_with(kUnnamed)) ++count;
    }
    return count;
}

bool WaitForUnnamedFileIn(pid_t pid, const std::string& dir) {
    // At most 1000 polls 10 ms apart, so about ten seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
        if (UnnamedFilesIn(pid, dir) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace perekod::testing
