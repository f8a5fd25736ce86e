/*
 * Builds the telnet messages sent to a device server and separates what it sends back into data
 * and commands. Decoder::feed walks a state machine one byte at a time; its state, the pending
 * verb and the partial subnegotiation outlive the call, so a sequence may be cut anywhere: 0xFF
 * ending one feed and 0xFF opening the next give one data byte. One Decoder must therefore see a
 * connection's bytes in order.
 */
#include "core/telnet_codec.h"

namespace vantrel::telnet {

namespace {

bool isNegotiationVerb(unsigned char c)
{
    return c == kWill || c == kWont || c == kDo || c == kDont;
}

} // namespace

std::string escapeData(std::string_view data)
{
    std::string out;
    out.reserve(data.size());
    for (const char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == kIac)
            out += c;
    }
    return out;
}

std::string comPortCommand(unsigned char command, std::string_view value)
{
    std::string out{char(kIac), char(kSb), char(kComPortOption), char(command)};
    out += escapeData(value);
    out += char(kIac);
    out += char(kSe);
    return out;
}

std::string comPortOpening()
{
    std::string out{char(kIac), char(kWill), char(kComPortOption)};
    // The length is given because the value starts with zero bytes, at which a plain literal would
    // end. Most significant byte first, 0x2580 is 9600.
    out += comPortCommand(kSetBaudRate, std::string_view("\x00\x00\x25\x80", 4)); // 9600
    out += comPortCommand(kSetDataSize, "\x08");
    out += comPortCommand(kSetParity, "\x01");   // none
    out += comPortCommand(kSetStopSize, "\x01"); // 1
    out += comPortCommand(kSetControl, "\x01");  // no flow control
    return out;
}

void Decoder::report(std::vector<Event>& events, Event event)
{
    // The limit drops the event, not the bytes: feed still moves through its states, so the data
    // after it is decoded as usual.
    if (reportedThisFeed_ >= kMaxEventsPerFeed) {
        ++droppedEvents_;
        return;
    }
    ++reportedThisFeed_;
    events.push_back(std::move(event));
}

void Decoder::feed(std::string_view bytes, std::string& data, std::vector<Event>& events)
{
    reportedThisFeed_ = 0;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Data:
            if (c == kIac)
                state_ = State::Iac;
            else
                data += ch;
            break;
        case State::Iac:
            if (c == kIac) {
                data += ch;
                state_ = State::Data;
            } else if (isNegotiationVerb(c)) {
                verb_ = c;
                state_ = State::Option;
            } else if (c == kSb) {
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Sub;
            } else {
                report(events, {Event::Kind::Command, c, 0, {}});
                state_ = State::Data;
            }
            break;
        case State::Option:
            // Whatever byte follows the verb is the option, even 0xFF.
            report(events, {Event::Kind::Negotiation, verb_, c, {}});
            state_ = State::Data;
            break;
        case State::Sub:
            if (c == kIac)
                state_ = State::SubIac;
            else
                keepSubnegotiationByte(ch);
            break;
        case State::SubIac:
            if (c == kSe) {
                // An empty subnegotiation has no option byte to report and is discarded without
                // counting as too long.
                if (subTooLong_ || sub_.empty()) {
                    dropped_ += subTooLong_ ? 1 : 0;
                } else {
                    report(events, {Event::Kind::Subnegotiation, kSb,
                                    static_cast<unsigned char>(sub_[0]), sub_.substr(1)});
                }
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Data;
            } else {
                // IAC IAC inside is one 0xFF of the payload; any other command there is a
                // server's slip, kept as the byte it is.
                keepSubnegotiationByte(ch);
                state_ = State::Sub;
            }
            break;
        }
    }
}

void Decoder::keepSubnegotiationByte(char ch)
{
    if (subTooLong_)
        return;
    // The option byte counts too, so a payload reaches at most 255 bytes; byte 257 makes the whole
    // subnegotiation too long.
    if (sub_.size() < kMaxSubnegotiation) {
        sub_ += ch;
        return;
    }
    // From here on only the fact is kept, not the bytes.
    subTooLong_ = true;
    sub_.clear();
    sub_.shrink_to_fit();
}

// Fewer than two bytes give false, so a caller needs both before the answer tells anything.
bool opensWithNegotiation(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == kIac &&
           isNegotiationVerb(static_cast<unsigned char>(bytes[1]));
}

} // namespace vantrel::telnet
