#include "tests/cli/CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

std::vector<std::string> CliResult::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

namespace {

struct Spawned {
    pid_t pid = -1;
    std::string outPath = "/tmp/tarvik-cli-out-XXXXXX";
    std::string errPath = "/tmp/tarvik-cli-err-XXXXXX";
};

// `errDevice`: a file to open as standard error instead of a temporary file.
// `prefix`: a program and its words that start the command line program.
// `blocked`: a signal the program starts with blocked (0: none).
Spawned Spawn(const std::string& directory, const std::vector<std::string>& args, const std::string& errDevice = {},
              const std::vector<std::string>& prefix = {}, int blocked = 0)
{
    Spawned spawned;
    const int outFd = ::mkstemp(spawned.outPath.data()), errFd = ::mkstemp(spawned.errPath.data());
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("RunCli: mkstemp");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errDevice.empty())
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errDevice.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<std::string> words = prefix;
    words.push_back(TARVIK_CLI_PATH);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (blocked != 0) {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, blocked);
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    if (::posix_spawn(&spawned.pid, words.front().c_str(), &actions, &attributes, argv.data(), environ) != 0)
        spawned.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    return spawned;
}

CliResult Collect(const Spawned& spawned)
{
    CliResult result;
    int status = 0;
    if (spawned.pid > 0 && ::waitpid(spawned.pid, &status, 0) == spawned.pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = Slurp(spawned.outPath);
    result.err = Slurp(spawned.errPath);
    ::unlink(spawned.outPath.c_str());
    ::unlink(spawned.errPath.c_str());
    return result;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args) { return RunCliIn({}, args); }

CliResult RunCliIn(const std::string& directory, const std::vector<std::string>& args)
{
    return Collect(Spawn(directory, args));
}

CliResult RunCliSignalledOnCreation(const std::vector<std::string>& args, const std::string& watched, int signal)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), IN_CREATE) < 0)
        throw std::runtime_error("RunCli: inotify");
    const Spawned spawned = Spawn({}, args);
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60000) == 1 && spawned.pid > 0)
        ::kill(spawned.pid, signal);
    ::close(watch);
    return Collect(spawned);
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("RunCli: pseudo-terminal");
    const Spawned spawned = Spawn({}, args, ::ptsname(master));
    std::string terminal;
    char buffer[4096];
    // Read until the last writer is gone: the terminal then reports EIO.
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, static_cast<size_t>(got));
    ::close(master);
    CliResult result = Collect(spawned);
    result.err = terminal;
    return result;
}

CliResult RunCliAsNobody(const std::vector<std::string>& args)
{
    return Collect(Spawn({}, args, {}, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}));
}

CliResult RunCliSignalledAtStart(const std::vector<std::string>& args, int signal)
{
    const Spawned spawned = Spawn({}, args, {}, {}, signal);
    if (spawned.pid > 0)
        ::kill(spawned.pid, signal);
    return Collect(spawned);
}
