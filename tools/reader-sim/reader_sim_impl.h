#pragma once
// The simulated reader's inside, shared by its parts: the pseudo-terminal and the serving
// thread (pty_line.cpp), the configuration protocol (config_protocol.cpp), the boot-loader
// (boot_loader.cpp) and the public face with the byte dispatch (reader_sim.cpp).

#include "reader_sim.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace readersim {

using Clock = std::chrono::steady_clock;

inline constexpr char kCr = '\r';
inline constexpr char kSlipEnd = static_cast<char>(0xC0);
inline constexpr char kSlipEsc = static_cast<char>(0xDB);
inline constexpr char kSlipEscEnd = static_cast<char>(0xDC);
inline constexpr char kSlipEscEsc = static_cast<char>(0xDD);

// The running firmware hands over to the boot-loader on this command (it ends with CR).
inline const std::string kBootCommand = std::string("RPOG") + kSlipEnd;
// The boot-loader's greeting frame, before its closing END byte.
inline const std::string kGreeting = "PROG";
inline const std::string kBootAck = "ASK106";

// A hang-up drops what the program has not read yet, so a port that vanishes after a
// reply first lets that reply settle and be read.
inline constexpr auto kVanishSettle = std::chrono::milliseconds{20};
inline constexpr auto kVanishGrace = std::chrono::milliseconds{500};

// A 9600-baud 8N1 line carries ten bits per byte.
inline constexpr double kWireBytesPerSecond = 960.0;

// The time the line takes to carry `bytes`, rounded up: a byte never crosses early.
inline std::chrono::nanoseconds wireTime(std::size_t bytes)
{
    const auto perSecond = static_cast<long long>(kWireBytesPerSecond);
    return std::chrono::nanoseconds{
        (static_cast<long long>(bytes) * 1'000'000'000LL + perSecond - 1) / perSecond};
}

inline void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Settings in the order a reader lists them: known keys in its own order, unknown ones
// after them; keys missing from `settings` are left out.
std::vector<std::pair<std::string, std::string>>
inListingOrder(std::map<std::string, std::string> settings);

struct ReaderSim::Impl
{
    // A piece of output that leaves at `due`; an entry with `vanish` set closes the port
    // instead, once everything before it has gone out.
    struct Outgoing
    {
        Clock::time_point due;
        std::string bytes;
        bool vanish = false;
        // The boot-loader's acknowledgement this piece completes: -1 a greeting's, a
        // block's number otherwise; none for other output.
        std::optional<int> acknowledges;
    };

    mutable std::mutex mutex;
    std::condition_variable taskDone;

    Faults faults;
    std::vector<std::pair<std::string, std::string>> settings = defaultSettings();
    std::vector<std::pair<std::string, std::string>> stored = defaultSettings();

    std::vector<std::string> commands;
    std::string received;
    std::vector<std::uint8_t> image;
    std::vector<Acknowledgement> acknowledgements;

    // Reader state.
    std::string pending; // bytes of a command or frame not yet complete
    bool bootLoader = false;
    bool skipCrAfterBootCommand = false;
    bool greeted = false;
    int greetings = 0;
    int blocks = 0;
    int bootEntries = 0;

    // The line.
    std::string dir;
    std::string linkPath;
    int master = -1;
    int slave = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::deque<Outgoing> outQueue;
    std::string outBuffer; // due bytes the pty did not take yet
    Clock::time_point lastDue{};

    bool vanishPending = false;
    Clock::time_point lastReceived{};

    std::thread thread;
    bool running = false;
    bool stopping = false;
    std::deque<std::function<void()>> tasks;
    std::uint64_t tasksQueued = 0;
    std::uint64_t tasksRun = 0;

    // --- pty (pty_line.cpp) -------------------------------------------------------------

    bool openPty(std::string* error);
    void closePty();
    void wake();
    void runOnServer(std::unique_lock<std::mutex>& lock, std::function<void()> fn);

    // --- output (pty_line.cpp) ----------------------------------------------------------

    void schedule(const std::string& bytes, std::chrono::microseconds delay, std::size_t pieceSize,
                  std::chrono::milliseconds gap, std::optional<int> acknowledges = std::nullopt);
    void scheduleVanish();
    void reply(const std::string& key, std::string bytes, std::size_t receivedLength,
               std::optional<int> acknowledges = std::nullopt);

    // --- the reader: bytes to commands or frames (reader_sim.cpp), the configuration
    // protocol (config_protocol.cpp), the boot-loader (boot_loader.cpp) ------------------

    void onBytes(const char* data, std::size_t n);
    void onCommand(const std::string& command);
    void store(const std::string& key, const std::string& value);
    void onFrame(const std::string& frame);
    // When the boot-loader, having taken an upload, starts the firmware (boot_loader.cpp).
    std::optional<Clock::time_point> restartDue() const;
    void restartFirmware();

    // --- serving thread (pty_line.cpp) --------------------------------------------------

    void serve();
    bool unreadByProgram() const;
    void flushOut();
};

} // namespace readersim
