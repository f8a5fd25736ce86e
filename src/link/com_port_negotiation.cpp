/*
 * Runs the opening exchange with an RFC 2217 server as one stage that ends once. A single timer
 * serves two waits in turn, first for the server's agreement and then for its baud rate answer,
 * and agreed_ tells which wait has run out.
 */
#include "link/com_port_negotiation.h"

#include "link/network_open_times.h"

namespace vantrel {

bool isComPortAnswer(const telnet::Event& event, unsigned char command)
{
    // RFC 2217 servers answer a command with its code plus 100, so command 1 comes back as 101.
    return event.kind == telnet::Event::Kind::Subnegotiation &&
           event.option == telnet::kComPortOption && !event.payload.empty() &&
           static_cast<unsigned char>(event.payload[0]) == command + telnet::kServerAnswerOffset;
}

ComPortNegotiation::ComPortNegotiation(QIODevice& line, QObject* parent)
    : OpenStage(parent), line_(line)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ComPortNegotiation::timeUp);
}

void ComPortNegotiation::begin()
{
    agreed_ = false;
    peerClosed_ = false;
    roundTrip_.reset();
    clock_.start();
    timer_.start(kConnectTimeout);
    const std::string opening = telnet::comPortOpening();
    line_.write(opening.data(), qint64(opening.size()));
}

void ComPortNegotiation::heardTelnet(const std::vector<telnet::Event>& events)
{
    for (const telnet::Event& event : events) {
        // Events can still arrive after a time-out or a close has ended the stage.
        if (hasEnded())
            return;
        if (event.option != telnet::kComPortOption)
            continue;
        if (event.kind == telnet::Event::Kind::Negotiation && event.verb == telnet::kDont) {
            timer_.stop();
            fail(PortOpenFailure::Cause::NotRfc2217Server);
            return;
        }
        // A COM-PORT subnegotiation counts as agreement even when no DO came before it.
        if (!agreed_ &&
            ((event.kind == telnet::Event::Kind::Negotiation && event.verb == telnet::kDo) ||
             event.kind == telnet::Event::Kind::Subnegotiation)) {
            agreed_ = true;
            // The agreement is the server's first answer: a round trip, until the baud
            // rate's answer measures it.
            roundTrip_ = std::chrono::milliseconds{clock_.elapsed()};
            timer_.start(kNegotiationAnswerWait);
        }
        // Tested on the same event too, so a baud rate answer without a DO ends the stage at once.
        // With a DO at 40 ms and the answer at 65 ms, roundTrip_ goes from 40 to 65.
        if (isComPortAnswer(event, telnet::kSetBaudRate)) {
            roundTrip_ = std::chrono::milliseconds{clock_.elapsed()};
            timer_.stop();
            succeed();
            return;
        }
    }
}

void ComPortNegotiation::heardClose(const QString& reason)
{
    (void)reason;
    if (hasEnded())
        return;
    // Set before succeed(), so that whoever learns of the end can already tell a close from an
    // answer.
    peerClosed_ = true;
    timer_.stop();
    succeed();
}

void ComPortNegotiation::timeUp()
{
    if (agreed_)
        succeed();
    else
        fail(PortOpenFailure::Cause::NotRfc2217Server);
}

} // namespace vantrel
