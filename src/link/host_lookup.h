#pragma once
// A device server's host name looked up by the system's resolver, on a thread of its own
// that nobody waits for: a resolver that never answers holds that thread, not the port,
// its thread's event loop, nor the end of the program. A literal address needs no lookup.

#include "link/open_stage.h"

#include <QHostAddress>
#include <QList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

namespace vantrel {

class HostLookup : public OpenStage
{
    Q_OBJECT
public:
    // Fails with NameLookupTimeout when the resolver has not answered within `limit`,
    // with HostNotFound when it knows no address of `host`.
    HostLookup(std::string host, std::chrono::milliseconds limit, QObject* parent = nullptr);
    ~HostLookup() override;

    // The host's addresses, each once, in the resolver's order.
    const QList<QHostAddress>& addresses() const { return addresses_; }

    struct Answer;

protected:
    void begin() override;
    void halt() override;

private slots:
    void takeAnswer();

private:
    void letGo();

    std::string host_;
    std::chrono::milliseconds limit_;
    QTimer timer_;
    std::shared_ptr<Answer> answer_;
    QList<QHostAddress> addresses_;
};

} // namespace vantrel
