#pragma once
// Telnet framing as a device server speaks it on an RFC 2217 port: the data bytes with
// every telnet command taken out, and the COM-PORT-OPTION messages we send. Plain bytes
// in and out; the transport owns the socket.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::telnet {

inline constexpr unsigned char kIac = 0xFF;
inline constexpr unsigned char kDont = 0xFE;
inline constexpr unsigned char kDo = 0xFD;
inline constexpr unsigned char kWont = 0xFC;
inline constexpr unsigned char kWill = 0xFB;
inline constexpr unsigned char kSb = 0xFA;
inline constexpr unsigned char kSe = 0xF0;
inline constexpr unsigned char kComPortOption = 44;

// A subnegotiation longer than this is a server gone wrong: it is dropped, not stored.
inline constexpr std::size_t kMaxSubnegotiation = 256;
// Commands reported from one feed at most; a server that sends telnet commands without
// end has the rest counted, not stored.
inline constexpr std::size_t kMaxEventsPerFeed = 64;

// RFC 2217 client-to-server command codes; the server answers each with code + 100.
enum ComPortCommand : unsigned char {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kPurgeData = 12,
};
inline constexpr unsigned char kServerAnswerOffset = 100;

// PURGE-DATA values.
inline constexpr unsigned char kPurgeReceive = 1; // what the server got from the device

// Every 0xFF of data doubled, so that the server takes none of it for a command.
std::string escapeData(std::string_view data);

// IAC SB COM-PORT-OPTION command value... IAC SE, with any 0xFF of the value doubled.
std::string comPortCommand(unsigned char command, std::string_view value);

// IAC WILL COM-PORT-OPTION, then 9600 baud, 8 data bits, no parity, 1 stop bit and no
// flow control: the line the reader speaks.
std::string comPortOpening();

// What the decoder took out of the stream besides data.
struct Event
{
    enum class Kind { Negotiation, Subnegotiation, Command };
    Kind kind = Kind::Command;
    unsigned char verb = 0;   // WILL/WONT/DO/DONT, or the command byte (Command)
    unsigned char option = 0; // Negotiation and Subnegotiation
    std::string payload;      // Subnegotiation: the bytes after the option, IACs undoubled
};

// Takes telnet framing out of bytes as they arrive, split anywhere. Keeps at most one
// subnegotiation of kMaxSubnegotiation bytes between calls, and adds at most
// kMaxEventsPerFeed events per call: what it holds does not grow with what a server sends.
class Decoder
{
public:
    // Appends the data bytes of `bytes` to `data` and the commands found to `events`.
    void feed(std::string_view bytes, std::string& data, std::vector<Event>& events);
    // Subnegotiations dropped for being too long.
    std::size_t droppedSubnegotiations() const { return dropped_; }
    // Commands left out for being beyond kMaxEventsPerFeed in one feed.
    std::size_t droppedEvents() const { return droppedEvents_; }

private:
    void keepSubnegotiationByte(char ch);
    void report(std::vector<Event>& events, Event event);

    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    unsigned char verb_ = 0;
    std::string sub_;
    bool subTooLong_ = false;
    std::size_t dropped_ = 0;
    std::size_t droppedEvents_ = 0;
    std::size_t reportedThisFeed_ = 0;
};

// True when `bytes`, the first a peer sent, open with telnet option negotiation
// (IAC WILL/WONT/DO/DONT): a telnet server, not a raw port.
bool opensWithNegotiation(std::string_view bytes);

} // namespace vantrel::telnet
