/*
 * Runs the command line program as a child process and gives back its exit code and output. Spawn
 * forks and starts it with its streams redirected, and Collect waits for it, then reads and
 * deletes the temporary files; every runner pairs the two, once per child. Output goes to files,
 * not pipes, so a child cannot stall on a full pipe while the parent waits. What sets the runners
 * apart is the arguments they give Spawn or what they do between the two calls.
 */
#include "tests/cli/CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// Splits at newlines: "a\n\nb\n" gives "a", "" and "b", with no empty line for the final newline.
std::vector<std::string> CliResult::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

namespace {

// Owns two files from Spawn until Collect unlinks them; mkstemp overwrites the X's in place, so
// the paths are real names only after that.
struct Spawned {
    pid_t pid = -1;
    std::string outPath = "/tmp/tarvik-cli-out-XXXXXX";
    std::string errPath = "/tmp/tarvik-cli-err-XXXXXX";
};

// `errDevice`: a file to open as standard error instead of a temporary file.
// `prefix`: a program and its words that start the command line program.
// `pending`: a signal the program starts with blocked and already sent, so
// that it comes however soon the program unblocks it (0: none).
Spawned Spawn(const std::string& directory, const std::vector<std::string>& args, const std::string& errDevice = {},
              const std::vector<std::string>& prefix = {}, int pending = 0)
{
    Spawned spawned;
    const int outFd = ::mkstemp(spawned.outPath.data()), errFd = ::mkstemp(spawned.errPath.data());
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("RunCli: mkstemp");
    std::vector<std::string> words = prefix;
    words.push_back(TARVIK_CLI_PATH);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into `words`, which must not change from here on. Built before the fork,
    // so that the child allocates nothing.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    if (pending != 0)
        sigaddset(&mask, pending);

    // Between fork and exec the child calls only what is safe after a fork.
    spawned.pid = ::fork();
    if (spawned.pid == 0) {
        const int errTarget = errDevice.empty() ? errFd : ::open(errDevice.c_str(), O_RDWR | O_NOCTTY);
        // An empty standard input: a program that asks a question reads end of file instead of
        // waiting.
        const int in = ::open("/dev/null", O_RDONLY);
        if (errTarget < 0 || in < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errTarget, STDERR_FILENO) < 0 ||
            ::dup2(in, STDIN_FILENO) < 0 || (!directory.empty() && ::chdir(directory.c_str()) != 0))
            ::_exit(127);
        // Blocked first, then sent: the other way round the signal could end the child before the
        // exec. Mask and pending signal both survive execve.
        if (pending != 0 && (::sigprocmask(SIG_SETMASK, &mask, nullptr) != 0 || ::kill(::getpid(), pending) != 0))
            ::_exit(127);
        ::execve(argv.front(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    return spawned;
}

CliResult Collect(const Spawned& spawned)
{
    CliResult result;
    int status = 0;
    // A child ended by a signal has no exit code and keeps the field's initial value. The pid
    // check matters after a failed fork: waitpid(-1) would wait for any child.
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
    return RunCliSignalledOnCreations(args, watched, 1, signal);
}

CliResult RunCliSignalledOnCreations(const std::vector<std::string>& args, const std::string& watched, int creations,
                                     int signal)
{
    // Watching starts before the program does, so no creation is missed; the folder must already
    // exist.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), IN_CREATE) < 0)
        throw std::runtime_error("RunCli: inotify");
    const Spawned spawned = Spawn({}, args);
    alignas(inotify_event) char events[4096];
    int seen = 0;
    // The 60 seconds count anew for each wait. If they run out, no signal is sent and Collect
    // waits for the program to end by itself.
    for (pollfd ready{watch, POLLIN, 0}; seen < creations && ::poll(&ready, 1, 60000) == 1;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        // One read may return several events of varying length: two with 16-byte names take 32
        // bytes each, so 64 bytes count as 2. `seen` can therefore pass `creations`.
        for (ssize_t at = 0; at < got; ++seen)
            at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len);
    }
    if (seen >= creations && spawned.pid > 0)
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
    // Waiting comes after the reading: a child writing to a full terminal that nobody drains would
    // never exit.
    CliResult result = Collect(spawned);
    result.err = terminal;
    return result;
}

CliResult RunCliAsNobody(const std::vector<std::string>& args)
{
    // setpriv execs the program in its own place, so pid and exit code are the program's.
    return Collect(Spawn({}, args, {}, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}));
}

CliResult RunCliSignalledAtStart(const std::vector<std::string>& args, int signal)
{
    return Collect(Spawn({}, args, {}, {}, signal));
}
