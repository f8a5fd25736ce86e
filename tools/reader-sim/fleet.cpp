// The fleet's device server: one epoll set for every listening and connected socket, one
// heap of timers for every line, and each reader's protocol as the reader on a
// pseudo-terminal has it (ReaderSim::Impl), with the socket in place of the pty.
//
// epoll rather than poll(): a wake-up costs what is ready, not what is open, which is what
// lets one thread hold thousands of mostly quiet lines.
#include "fleet.h"
#include "reader_sim_impl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <queue>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace readersim {

namespace {

// A device server passes on what the serial line has carried in pieces of about this
// many bytes: far fewer writes than one a byte, and still no byte sooner than the line
// allows.
constexpr std::size_t kForwardPiece = 16;
constexpr int kBacklog = 8;
// What ser2net tells a second client of a port that is already served, before closing.
const std::string kPortInUse = "Port already in use\r\n";

// How many bytes a line has carried `elapsed` after it began.
std::size_t bytesCarried(Clock::duration elapsed)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    if (ns <= 0)
        return 0;
    return static_cast<std::size_t>(ns * static_cast<long long>(kWireBytesPerSecond) /
                                    1'000'000'000LL);
}

void raiseOpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Epoll's tag of a descriptor: the reader's number, and whether it is the connection.
std::uint64_t tag(int reader, bool connection)
{
    return (static_cast<std::uint64_t>(reader) << 1) | (connection ? 1U : 0U);
}
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};

} // namespace

// One reader and its line.
struct FleetReader
{
    // Bytes from the program, crossing the line towards the reader; the reader takes them
    // when their last byte has crossed.
    struct Arrival
    {
        Clock::time_point due;
        std::string bytes;
    };
    // A piece of the reader's output on the line, its bytes crossing one by one from `start`.
    struct Segment
    {
        Clock::time_point start;
        std::string bytes;
        std::size_t forwarded = 0;
    };

    ReaderSim::Impl state;
    std::uint16_t port = 0;
    int listenFd = -1;
    int connFd = -1;
    int accepted = 0;
    std::deque<Arrival> inbound;
    Clock::time_point inFree{};
    std::deque<Segment> wire;
    Clock::time_point outFree{};
    std::string unsent; // forwarded bytes the socket has not taken yet
    bool wantsWrite = false;
    Clock::time_point armed = Clock::time_point::max();
    std::size_t commandsShown = 0;
};

struct Fleet::Impl
{
    using Timer = std::pair<Clock::time_point, int>;

    mutable std::mutex mutex;
    Faults faults;
    std::vector<std::unique_ptr<FleetReader>> readers;
    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::thread thread;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
    std::function<void(int, const std::string&)> observer;
    std::chrono::milliseconds cardPeriod{0};
    std::string cardText;
    Clock::time_point nextCard{};

    FleetReader& reader(int i) const { return *readers.at(static_cast<std::size_t>(i)); }

    void run();
    void runDueTimers(Clock::time_point now);
    void arm(int i, Clock::time_point when);
    void service(int i, Clock::time_point now);
    void forward(int i, Clock::time_point now);
    void flush(int i);
    void accept(int i);
    // True when bytes came.
    bool receive(int i);
    void drop(int i);
    std::optional<Clock::time_point> nextWake(const FleetReader& r, Clock::time_point now) const;
    void sendCards(Clock::time_point now);
};

void Fleet::Impl::arm(int i, Clock::time_point when)
{
    auto& r = reader(i);
    if (when >= r.armed)
        return;
    r.armed = when;
    timers.emplace(when, i);
}

void Fleet::Impl::runDueTimers(Clock::time_point now)
{
    while (!timers.empty() && timers.top().first <= now) {
        const auto [when, i] = timers.top();
        timers.pop();
        auto& r = reader(i);
        if (when != r.armed)
            continue; // superseded by an earlier one
        r.armed = Clock::time_point::max();
        service(i, now);
    }
}

// Does whatever of the reader's line has come due, then sets its next wake-up.
void Fleet::Impl::service(int i, Clock::time_point now)
{
    auto& r = reader(i);
    auto& s = r.state;
    while (!r.inbound.empty() && r.inbound.front().due <= now) {
        const std::string bytes = std::move(r.inbound.front().bytes);
        r.inbound.pop_front();
        s.onBytes(bytes.data(), bytes.size());
    }
    while (!s.outQueue.empty() && s.outQueue.front().due <= now && !s.outQueue.front().vanish) {
        auto& item = s.outQueue.front();
        const auto start = std::max(item.due, r.outFree);
        r.outFree = start + wireTime(item.bytes.size());
        r.wire.push_back({start, std::move(item.bytes), 0});
        if (item.acknowledges)
            s.acknowledgements.push_back({*item.acknowledges, s.greetings, s.blocks});
        s.outQueue.pop_front();
    }
    forward(i, now);
    // The line goes only once the last reply has crossed it and reached the program.
    if (!s.outQueue.empty() && s.outQueue.front().vanish && s.outQueue.front().due <= now &&
        r.wire.empty() && r.unsent.empty())
        drop(i);
    if (const auto restart = s.restartDue(); restart && *restart <= now && r.wire.empty())
        s.restartFirmware();
    if (observer) {
        for (; r.commandsShown < s.commands.size(); ++r.commandsShown)
            observer(i, s.commands[r.commandsShown]);
    }
    if (const auto wake = nextWake(r, now))
        arm(i, std::max(*wake, now + std::chrono::microseconds{100}));
}

std::optional<Clock::time_point> Fleet::Impl::nextWake(const FleetReader& r,
                                                       Clock::time_point now) const
{
    std::optional<Clock::time_point> wake;
    const auto consider = [&wake](Clock::time_point t) {
        if (!wake || t < *wake)
            wake = t;
    };
    if (!r.inbound.empty())
        consider(r.inbound.front().due);
    // A vanish that waits for the line to drain is woken by the line itself.
    if (!r.state.outQueue.empty() && r.state.outQueue.front().due > now)
        consider(r.state.outQueue.front().due);
    if (!r.wire.empty()) {
        const auto& segment = r.wire.front();
        consider(segment.start +
                 wireTime(std::min(segment.forwarded + kForwardPiece, segment.bytes.size())));
    }
    if (const auto restart = r.state.restartDue())
        consider(std::max(*restart, r.outFree));
    return wake;
}

// Passes on the bytes that have crossed the line, a piece at a time; a piece of the
// reader's output (a reply, a split piece of one) never shares a write with the next.
void Fleet::Impl::forward(int i, Clock::time_point now)
{
    auto& r = reader(i);
    while (!r.wire.empty() && r.connFd >= 0) {
        auto& segment = r.wire.front();
        const std::size_t crossed =
            std::min(segment.bytes.size(), bytesCarried(now - segment.start));
        if (crossed == segment.forwarded)
            break;
        if (crossed < segment.bytes.size() && crossed - segment.forwarded < kForwardPiece)
            break;
        r.unsent.append(segment.bytes, segment.forwarded, crossed - segment.forwarded);
        segment.forwarded = crossed;
        flush(i);
        if (r.connFd < 0)
            return; // the program went: the line was emptied with the connection
        if (segment.forwarded < segment.bytes.size())
            break;
        r.wire.pop_front();
    }
}

void Fleet::Impl::flush(int i)
{
    auto& r = reader(i);
    while (r.connFd >= 0 && !r.unsent.empty()) {
        const ssize_t n =
            ::send(r.connFd, r.unsent.data(), r.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            r.unsent.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drop(i);
        return;
    }
    const bool wants = !r.unsent.empty();
    if (r.connFd >= 0 && wants != r.wantsWrite) {
        epoll_event ev{};
        ev.events = EPOLLIN | (wants ? EPOLLOUT : 0U);
        ev.data.u64 = tag(i, true);
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, r.connFd, &ev);
        r.wantsWrite = wants;
    }
}

void Fleet::Impl::accept(int i)
{
    auto& r = reader(i);
    const int fd = ::accept4(r.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A program that closed and connects again at once may be seen connecting before it
    // is seen leaving: what the held connection has brought is taken first, its end with it.
    while (r.connFd >= 0 && receive(i)) {
    }
    if (r.connFd >= 0) {
        [[maybe_unused]] auto n =
            ::send(fd, kPortInUse.data(), kPortInUse.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    // A device server passes bytes on as they come off the line, without waiting to fill
    // a segment.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag(i, true);
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return;
    }
    r.connFd = fd;
    r.state.master = fd;
    r.wantsWrite = false;
    ++r.accepted;
}

bool Fleet::Impl::receive(int i)
{
    auto& r = reader(i);
    char buf[4096];
    const ssize_t n = ::recv(r.connFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    const auto now = Clock::now();
    if (n <= 0) {
        drop(i);
        return false;
    }
    r.inFree = std::max(now, r.inFree) + wireTime(static_cast<std::size_t>(n));
    r.inbound.push_back({r.inFree, std::string(buf, static_cast<std::size_t>(n))});
    service(i, now);
    return true;
}

// The program went, or the reader's line vanished: the reader stays as it is (settings,
// boot-loader), what it had yet to send is lost, and the port takes a new client. What
// the program sent before leaving is already on the line and still reaches the reader.
void Fleet::Impl::drop(int i)
{
    auto& r = reader(i);
    if (r.connFd >= 0) {
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, r.connFd, nullptr);
        ::close(r.connFd);
    }
    r.connFd = -1;
    r.state.master = -1;
    r.wire.clear();
    r.unsent.clear();
    r.wantsWrite = false;
    r.state.outQueue.clear();
    r.state.vanishPending = false;
}

void Fleet::Impl::sendCards(Clock::time_point now)
{
    if (cardPeriod.count() <= 0 || now < nextCard)
        return;
    nextCard += cardPeriod;
    if (nextCard <= now)
        nextCard = now + cardPeriod;
    for (int i = 0; i < static_cast<int>(readers.size()); ++i) {
        if (reader(i).connFd < 0)
            continue;
        reader(i).state.schedule(cardText, std::chrono::microseconds{0}, faults.replyPieceSize,
                                 faults.pieceGap);
        service(i, now);
    }
}

void Fleet::Impl::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    nextCard = Clock::now() + cardPeriod;
    std::vector<epoll_event> events(256);
    while (!stopRequested) {
        const auto now = Clock::now();
        runDueTimers(now);
        sendCards(now);
        std::optional<Clock::time_point> wake;
        if (!timers.empty())
            wake = timers.top().first;
        if (cardPeriod.count() > 0 && (!wake || nextCard < *wake))
            wake = nextCard;
        int timeoutMs = -1;
        if (wake) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(*wake - Clock::now());
            timeoutMs = static_cast<int>(std::max<long long>(0, (left.count() + 999) / 1000));
        }
        lock.unlock();
        const int n =
            ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeoutMs);
        lock.lock();
        for (int k = 0; k < n; ++k) {
            const auto t = events[static_cast<std::size_t>(k)].data.u64;
            const auto what = events[static_cast<std::size_t>(k)].events;
            if (t == kWakeTag) {
                std::uint64_t drained = 0;
                [[maybe_unused]] auto r = ::read(wakeFd, &drained, sizeof drained);
                continue;
            }
            const int i = static_cast<int>(t >> 1);
            if (!(t & 1U)) {
                accept(i);
                continue;
            }
            if (reader(i).connFd < 0)
                continue; // dropped by an earlier event of this round
            if (what & EPOLLOUT)
                flush(i);
            if (what & (EPOLLIN | EPOLLHUP | EPOLLERR))
                receive(i);
        }
    }
    stopRequested = false;
}

Fleet::Fleet(int readers, Faults faults) : impl_(std::make_unique<Impl>())
{
    faults.paceAtWireTime = false;
    impl_->faults = faults;
    for (int i = 0; i < readers; ++i) {
        impl_->readers.push_back(std::make_unique<FleetReader>());
        impl_->readers.back()->state.faults = faults;
    }
    impl_->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, impl_->wakeFd, &ev);
}

Fleet::~Fleet()
{
    stop();
    for (auto& r : impl_->readers) {
        closeFd(r->connFd);
        closeFd(r->listenFd);
    }
    closeFd(impl_->wakeFd);
    closeFd(impl_->epollFd);
}

bool Fleet::listen(const std::string& host, std::uint16_t firstPort, std::string* error)
{
    raiseOpenFilesLimit();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        if (error)
            *error = host + ": not a numeric IPv4 address";
        return false;
    }
    for (int i = 0; i < size(); ++i) {
        auto& r = impl_->reader(i);
        const long wanted = firstPort == 0 ? 0 : long{firstPort} + i;
        const auto fail = [&](const char* what) {
            if (error)
                *error = host + ":" + std::to_string(wanted) + ": " + what +
                         (errno ? std::string(": ") + std::strerror(errno) : std::string());
            return false;
        };
        errno = 0;
        if (wanted > 65535)
            return fail("beyond the last port, 65535");
        r.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (r.listenFd < 0)
            return fail("socket");
        const int on = 1;
        ::setsockopt(r.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        address.sin_port = htons(static_cast<std::uint16_t>(wanted));
        if (::bind(r.listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return fail("cannot listen");
        if (::listen(r.listenFd, kBacklog) != 0)
            return fail("cannot listen");
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(r.listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
        r.port = ntohs(bound.sin_port);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = tag(i, false);
        if (::epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, r.listenFd, &ev) != 0)
            return fail("epoll");
    }
    return true;
}

int Fleet::size() const
{
    return static_cast<int>(impl_->readers.size());
}

std::uint16_t Fleet::port(int reader) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->reader(reader).port;
}

void Fleet::run()
{
    impl_->run();
}

void Fleet::requestStop()
{
    impl_->stopRequested = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
}

void Fleet::start()
{
    if (impl_->thread.joinable())
        return;
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

void Fleet::stop()
{
    if (!impl_->thread.joinable())
        return;
    requestStop();
    impl_->thread.join();
}

void Fleet::sendEvery(std::chrono::milliseconds period, std::string bytes)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cardPeriod = period;
    impl_->cardText = std::move(bytes);
    impl_->nextCard = Clock::now() + period;
}

void Fleet::setCommandObserver(std::function<void(int, const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

std::map<std::string, std::string> Fleet::settings(int reader) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto& s = impl_->reader(reader).state.settings;
    return {s.begin(), s.end()};
}

void Fleet::setSettings(int reader, std::map<std::string, std::string> settings)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->reader(reader).state.settings = inListingOrder(std::move(settings));
}

std::map<std::string, std::string> Fleet::storedSettings(int reader) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto& s = impl_->reader(reader).state.stored;
    return {s.begin(), s.end()};
}

std::vector<std::string> Fleet::commands(int reader) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->reader(reader).state.commands;
}

int Fleet::connectionsAccepted(int reader) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->reader(reader).accepted;
}

} // namespace readersim
