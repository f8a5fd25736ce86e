#pragma once
// A raw line's listening once connected: a server that serves the device to another
// client answers with a text and a close, a telnet server with its negotiation. The
// listening ends at its bound, or at once when either is heard; the port then judges what
// was said (see refusalAfterListening).

#include "link/open_stage.h"

#include <QTimer>

#include <chrono>

namespace vantrel {

class RawListen : public OpenStage
{
    Q_OBJECT
public:
    explicit RawListen(std::chrono::milliseconds bound, QObject* parent = nullptr);

    void heardTelnetOnRaw() override;
    void heardClose(const QString& reason) override;

protected:
    void begin() override;
    void halt() override { timer_.stop(); }

private:
    void endListening();

    std::chrono::milliseconds bound_;
    QTimer timer_;
};

} // namespace vantrel
