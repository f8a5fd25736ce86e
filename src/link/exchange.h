#pragma once
// The small exchange interface that the reader conversations (reading and writing the
// configuration, the firmware upload) are written against. The serial link is one
// implementation; tests use a scripted fake.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

class Exchange
{
public:
    virtual ~Exchange() = default;

    // Sends `bytes` (nothing when empty) and waits until `expected` occurs anywhere in
    // what arrived since the call began, or `timeout` runs out. An empty `expected`
    // never matches, so the call then collects for the whole timeout. A zero timeout
    // waits for nothing. Returns true when the wait timed out, false on a match or
    // a zero timeout.
    virtual bool sendWait(std::string_view bytes, std::string_view expected,
                          std::chrono::milliseconds timeout) = 0;

    // Like sendWait, for a reply that no fixed text recognises: the wait ends when
    // `isComplete` holds for everything that arrived since the call began.
    using ReplyComplete = std::function<bool(std::string_view received)>;
    virtual bool sendWaitUntil(std::string_view bytes, const ReplyComplete& isComplete,
                               std::chrono::milliseconds timeout) = 0;

    // Everything received since the last sendWait began.
    virtual std::string received() const = 0;

    // A pause between commands; the window keeps running meanwhile.
    virtual void pause(std::chrono::milliseconds duration) = 0;

    virtual bool isOpen() const = 0;

    // True when every byte the last send queued has left for the line: a frame still
    // queued when its wait ends never reached the reader whole.
    virtual bool allWritten() const = 0;

    // A fresh start of the line for the boot-loader, under the name it was last opened
    // with: a serial port is closed and opened again at 9600 baud; a device server's
    // connection is kept and purged (or made again when it is gone). False when the
    // port cannot be opened.
    virtual bool reopen() = 0;

    // How long a byte takes there and back on the open line: nothing for a local port,
    // the measured round trip for a device server on the network.
    virtual std::chrono::milliseconds roundTrip() const { return std::chrono::milliseconds{0}; }

    // The time on the line's clock, by which answer times are taken.
    virtual std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::now();
    }

    // Discards unread input and output not yet sent.
    virtual void purgeReadWrite() = 0;

    // Closes the port; never fails, does nothing when it is closed. Bytes already
    // written are sent first.
    virtual void close() = 0;

    // The name of the port last opened (for messages).
    virtual std::string portName() const = 0;
};

} // namespace vantrel
