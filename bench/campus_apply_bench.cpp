// 'vantrel-cli apply' at the scale of a campus, the program run as a child of its own so
// that its processor time and memory are its alone (wait4):
//  - apply where every door already matches its group, over TCP against a fleet of
//    simulated readers paced at 9600 baud, for 1, 100 and 1,000 doors: the time as a ratio
//    to one door, and the processor time (user and system) per door;
//  - apply --dry-run of 1,000 to 100,000 doors whose servers cannot be reached, in a
//    network namespace of its own (loopback up, nothing listening) where the system allows
//    one: the time, its growth from the size before, the peak memory, and whether every
//    door has its line in the site's record with none short of descriptors.
// Every run is bounded: one that takes longer than its limit is stopped and shown as such.
// Only loopback addresses are used. An argument "apply" or "dry-run" runs that part alone.
#include "fleet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFleetSize = 1000;
const std::vector<int> kApplySizes = {1, 100, 1000};
const std::vector<int> kDryRunSizes = {1000, 2000, 4000, 10000, 20000, 100000};
constexpr int kRuns = 3;
constexpr auto kApplyLimit = 120s;
constexpr auto kDryRunLimit = 300s;

// A fresh simulated reader holds Wiegand 26: a group asking for it already matches.
const char kGroupSettings[] = R"({"wiegand":26})";

struct Run
{
    bool finished = false; // false: stopped at its limit, or never started
    int exitCode = -1;
    double wallMs = 0;
    double cpuMs = 0;   // user + system
    long peakRssKb = 0; // ru_maxrss
};

double milliseconds(const timeval& tv)
{
    return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3;
}

// Takes loopback up in a fresh network namespace, as `ip link set lo up` would; only
// system calls, since it runs between fork and exec of a threaded program.
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::memcpy(request.ifr_name, "lo", 3);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// Runs vantrel-cli with `args`, its output to `output`, in a network namespace of its own
// when `isolated`; stops it after `limit`.
Run runCli(const std::vector<std::string>& args, const std::string& output, bool isolated,
           std::chrono::seconds limit)
{
    std::vector<std::string> words = {VANTREL_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    Run run;
    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (isolated && (::unshare(CLONE_NEWNET) != 0 || !loopbackUp()))
            ::_exit(125);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd pfd{pidFd, POLLIN, 0};
        const auto left = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(started + limit -
                                                                         Clock::now());
        };
        int rc = 0;
        while ((rc = ::poll(&pfd, 1, static_cast<int>(std::max<long long>(0, left().count())))) <
                   0 &&
               errno == EINTR) {
        }
        ::close(pidFd);
        run.finished = rc > 0;
    } else {
        // Without pidfd the run is still waited for; its time shows if it went long.
        run.finished = true;
    }
    if (!run.finished)
        ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    run.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    run.peakRssKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A site of doors at `ports` (tcp://HOST:PORT each), all in one group.
bool writeSite(const QString& path, const std::vector<std::string>& ports)
{
    QByteArray toml = "[groups.doors]\nsettings = \"doors.json\"\n[doors]\n";
    for (std::size_t i = 0; i < ports.size(); ++i)
        toml += "door-" + QByteArray::number(qulonglong(i)) + " = { port = \"" +
                QByteArray::fromStdString(ports[i]) + "\", group = \"doors\" }\n";
    const QString dir = QFileInfo(path).absolutePath();
    return writeFile(dir + "/doors.json", kGroupSettings) && writeFile(path, toml);
}

// A site of `doors` doors on two loopback servers, 50,000 ports each, where nothing
// listens; short lines, so that 100,000 doors stay within what a site file may hold.
bool writeUnreachableSite(const QString& path, int doors)
{
    constexpr int kPortsPerServer = 50000;
    QByteArray toml = "[servers.s0]\nhost = \"127.0.0.1\"\n[servers.s1]\nhost = \"127.0.0.2\"\n"
                      "[groups.g]\nsettings = \"doors.json\"\n[doors]\n";
    for (int i = 0; i < doors; ++i)
        toml += "d" + QByteArray::number(i) + "={port=\"tcp://s" +
                QByteArray::number(i / kPortsPerServer) + ":" +
                QByteArray::number(10000 + i % kPortsPerServer) + "\",group=\"g\"}\n";
    const QString dir = QFileInfo(path).absolutePath();
    return writeFile(dir + "/doors.json", kGroupSettings) && writeFile(path, toml);
}

// This process's processor time: the fleet's, while the main thread waits for a child.
double ownCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whether this process may give a child a network namespace of its own.
bool namespacesAvailable()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 && loopbackUp() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// How often a file holds `text`; its lines when `text` is empty.
long long timesHolding(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long long count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        count += text.isEmpty() ? 1 : line.count(text);
    }
    return count;
}

// Doors already matching: no reader may have been told to store anything.
bool nothingStored(const readersim::Fleet& fleet, int doors)
{
    for (int i = 0; i < doors; ++i) {
        const auto commands = fleet.commands(i);
        if (std::find(commands.begin(), commands.end(), "ZSAV\r") != commands.end())
            return false;
    }
    return true;
}

bool benchApply(const QTemporaryDir& dir)
{
    readersim::Fleet fleet(kFleetSize);
    std::string error;
    if (!fleet.listen("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "the fleet cannot listen: %s\n", error.c_str());
        return false;
    }
    fleet.start();
    std::printf("vantrel-cli apply, every door already matching its group, over TCP against "
                "simulated\nreaders paced at 9600 baud (one process, one thread); median of %d "
                "runs, limit %lld s a run\n",
                kRuns, static_cast<long long>(kApplyLimit.count()));
    std::printf("%8s %10s %10s %16s %12s %14s\n", "doors", "wall ms", "ratio", "cpu ms / door",
                "target", "fleet cpu ms");
    double oneDoor = 0;
    bool ok = true;
    for (const int doors : kApplySizes) {
        std::vector<std::string> ports;
        for (int i = 0; i < doors; ++i)
            ports.push_back("tcp://127.0.0.1:" + std::to_string(fleet.port(i)));
        const QString site = dir.filePath(QStringLiteral("apply-%1/site.toml").arg(doors));
        QDir().mkpath(QFileInfo(site).absolutePath());
        if (!writeSite(site, ports))
            return false;
        std::vector<double> wall, cpu;
        const double fleetCpuBefore = ownCpuMs();
        for (int r = 0; r < kRuns; ++r) {
            const Run run =
                runCli({"apply", "--site", site.toStdString()},
                       dir.filePath(QStringLiteral("apply-%1.out").arg(doors)).toStdString(), false,
                       kApplyLimit);
            if (!run.finished) {
                std::printf("%8d %10s\n", doors, "over limit");
                ok = false;
                break;
            }
            if (run.exitCode != 0 || !nothingStored(fleet, doors)) {
                std::printf("%8d  apply exit %d, or a door was written (see %s)\n", doors,
                            run.exitCode,
                            qPrintable(dir.filePath(QStringLiteral("apply-%1.out").arg(doors))));
                ok = false;
                break;
            }
            wall.push_back(run.wallMs);
            cpu.push_back(run.cpuMs / doors);
        }
        if (wall.size() != static_cast<std::size_t>(kRuns))
            continue;
        const double fleetCpu = (ownCpuMs() - fleetCpuBefore) / kRuns;
        const double ms = median(wall);
        if (doors == 1)
            oneDoor = ms;
        const char* target = doors == 100 ? "<= 1.05" : doors == 1000 ? "<= 1.15" : "";
        std::printf("%8d %10.0f %10.3f %16.3f %12s %14.0f\n", doors, ms, ms / oneDoor, median(cpu),
                    target, fleetCpu);
        std::fflush(stdout);
    }
    std::printf("%8s %10s %10s %16s\n", "", "", "", "target <= 0.3");
    std::printf("(cpu: the child's user + system time, from wait4; fleet cpu: the simulated "
                "readers' for one run)\n");
    fleet.stop();
    return ok;
}

bool benchDryRun(const QTemporaryDir& dir)
{
    const bool isolated = namespacesAvailable();
    std::printf("\nvantrel-cli apply --dry-run, no server reachable (%s); one run each, "
                "limit %lld s a run\n",
                isolated ? "a network namespace of its own, loopback up, nothing listening"
                         : "no network namespace to be had: this machine's loopback, "
                           "ports 10000 to 59999 of 127.0.0.1 and 127.0.0.2, where nothing listens",
                static_cast<long long>(kDryRunLimit.count()));
    std::printf("%8s %10s %16s %10s %12s %8s %10s %8s\n", "doors", "wall s", "x size before",
                "peak MB", "cpu ms/door", "lines", "no fd", "exit");
    double before = 0;
    bool ok = true;
    for (const int doors : kDryRunSizes) {
        const QString site = dir.filePath(QStringLiteral("dry-%1/site.toml").arg(doors));
        QDir().mkpath(QFileInfo(site).absolutePath());
        if (!writeUnreachableSite(site, doors))
            return false;
        const Run run = runCli({"apply", "--dry-run", "--site", site.toStdString()},
                               dir.filePath(QStringLiteral("dry-%1.out").arg(doors)).toStdString(),
                               isolated, kDryRunLimit);
        if (!run.finished) {
            std::printf("%8d %10s\n", doors, "over limit (stopped)");
            std::fflush(stdout);
            ok = false;
            before = 0;
            continue;
        }
        const double seconds = run.wallMs / 1e3;
        const QString output = dir.filePath(QStringLiteral("dry-%1.out").arg(doors));
        std::printf("%8d %10.2f %16s %10.0f %12.3f %8lld %10lld %8d\n", doors, seconds,
                    before > 0 ? QByteArray::number(seconds / before, 'f', 2).constData() : "",
                    double(run.peakRssKb) / 1024.0, run.cpuMs / doors,
                    timesHolding(QFileInfo(site).absolutePath() + "/site-record.jsonl", ""),
                    timesHolding(output, "too many open files"), run.exitCode);
        std::fflush(stdout);
        before = seconds;
    }
    std::printf("target: 10,000 doors <= 5 s and <= 250 MB; 20,000 <= 2.2 x 10,000; every door "
                "a line (lines = doors), none short of descriptors (no fd = 0)\n");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A thousand readers hold a listening and a connected socket each.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max < 2 * kFleetSize + 64) {
        std::fprintf(stderr, "the open-files limit (%llu) is too low for %d readers\n",
                     static_cast<unsigned long long>(limit.rlim_max), kFleetSize);
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool applied = only == "dry-run" || benchApply(dir);
    const bool dryRun = only == "apply" || benchDryRun(dir);
    return applied && dryRun ? 0 : 1;
}
