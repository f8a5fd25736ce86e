#pragma once
// An RFC 2217 open's negotiation: we offer the COM-PORT-OPTION and set 9600 8N1; the
// server agrees and answers the baud rate. One that does not agree within the connect
// time-out (or refuses) is no RFC 2217 server; one that agrees is given
// kNegotiationAnswerWait for its answer, and used all the same without it. A close
// meanwhile ends the negotiation: the port judges what the server said.

#include "link/open_stage.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <chrono>
#include <optional>

namespace vantrel {

// Whether `event` is the server's answer to the COM-PORT-OPTION `command`.
bool isComPortAnswer(const telnet::Event& event, unsigned char command);

class ComPortNegotiation : public OpenStage
{
    Q_OBJECT
public:
    // `line` carries our telnet bytes to the server (the socket, inside TLS or not).
    explicit ComPortNegotiation(QIODevice& line, QObject* parent = nullptr);

    // The server's first answer after our opening, then its answer to the baud rate: the
    // round trip it measures. Nothing when the server never agreed.
    std::optional<std::chrono::milliseconds> roundTrip() const { return roundTrip_; }
    bool peerClosed() const { return peerClosed_; }

    void heardTelnet(const std::vector<telnet::Event>& events) override;
    void heardClose(const QString& reason) override;

protected:
    void begin() override;
    void halt() override { timer_.stop(); }

private:
    void timeUp();

    QIODevice& line_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool agreed_ = false;
    bool peerClosed_ = false;
    std::optional<std::chrono::milliseconds> roundTrip_;
};

} // namespace vantrel
