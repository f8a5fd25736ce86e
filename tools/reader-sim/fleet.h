#pragma once
// Many simulated readers behind one raw device server, as ser2net's raw TCP ports give a
// site's serial lines: reader i listens on a TCP port of its own, keeps its own settings
// and boot-loader, and talks over a 9600-baud line both ways. One thread serves them all
// from one epoll set and one heap of timers, so thousands of readers cost a descriptor or
// two each and no thread.

#include "reader_sim.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace readersim {

class Fleet
{
public:
    // `readers` readers, each with the same faults. A line is always paced at 9600 baud
    // (the wire carries each byte in 1/960 s, both ways), so `paceAtWireTime` adds nothing.
    explicit Fleet(int readers, Faults faults = {});
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // Listens on `host` (a numeric IPv4 address), reader i on `firstPort` + i; with
    // `firstPort` 0 each reader takes a free port of the system's choosing. Raises the
    // soft limit of open files to the hard one first: each reader holds a listening
    // socket and, while a program is connected, a second one. False, with `error` naming
    // the port, when a port cannot be had.
    bool listen(const std::string& host, std::uint16_t firstPort, std::string* error = nullptr);
    int size() const;
    std::uint16_t port(int reader) const;

    // Serves on the calling thread until requestStop().
    void run();
    // Ends run(); safe from a signal handler.
    void requestStop();
    // run() on a thread of its own, for tests and benchmarks; stop() ends it.
    void start();
    void stop();

    // Every connected reader sends `bytes` on its own every `period` (a card line), split
    // as the faults split replies.
    void sendEvery(std::chrono::milliseconds period, std::string bytes);
    // Called on the serving thread for each command or boot-loader frame a reader takes.
    void setCommandObserver(std::function<void(int reader, const std::string& command)> observer);

    // One reader's state, as ReaderSim gives it for the reader on a pseudo-terminal.
    std::map<std::string, std::string> settings(int reader) const;
    void setSettings(int reader, std::map<std::string, std::string> settings);
    std::map<std::string, std::string> storedSettings(int reader) const;
    std::vector<std::string> commands(int reader) const;
    // Connections taken by this reader so far (a second client while one is served is
    // turned away and not counted).
    int connectionsAccepted(int reader) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace readersim
