#include "link/host_lookup.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace vantrel {

// Shared by the lookup and its thread; the thread tells the lookup only while it still
// listens (the lookup clears `listener`, under the mutex, before it goes).
struct HostLookup::Answer
{
    std::mutex mutex;
    HostLookup* listener = nullptr;
    bool finished = false;
    int error = 0;
    QList<QHostAddress> addresses;
};

namespace {

void resolveOnThread(const std::shared_ptr<HostLookup::Answer>& answer, const std::string& host)
{
    std::thread([answer, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        QList<QHostAddress> addresses;
        for (const addrinfo* at = found; at; at = at->ai_next) {
            const QHostAddress address(at->ai_addr);
            if (!address.isNull() && !addresses.contains(address))
                addresses.append(address);
        }
        if (found)
            ::freeaddrinfo(found);
        std::lock_guard<std::mutex> hold(answer->mutex);
        answer->finished = true;
        answer->error = error;
        answer->addresses = addresses;
        if (answer->listener) {
            // Queued: the lookup lives on its own thread, and is told there.
            QMetaObject::invokeMethod(answer->listener, "takeAnswer", Qt::QueuedConnection);
        }
    }).detach();
}

} // namespace

HostLookup::HostLookup(std::string host, std::chrono::milliseconds limit, QObject* parent)
    : OpenStage(parent), host_(std::move(host)), limit_(limit)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        letGo();
        fail(PortOpenFailure::Cause::NameLookupTimeout);
    });
}

HostLookup::~HostLookup()
{
    letGo();
}

void HostLookup::begin()
{
    addresses_.clear();
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(host_))) {
        addresses_ = {literal};
        succeed();
        return;
    }
    letGo();
    answer_ = std::make_shared<Answer>();
    answer_->listener = this;
    timer_.start(limit_);
    resolveOnThread(answer_, host_);
}

void HostLookup::halt()
{
    letGo();
}

void HostLookup::letGo()
{
    timer_.stop();
    if (!answer_)
        return;
    // Held here until the mutex is unlocked: where the thread has already let go of its
    // share, the answer and its mutex go with this last one.
    const std::shared_ptr<Answer> answer = std::move(answer_);
    std::lock_guard<std::mutex> hold(answer->mutex);
    answer->listener = nullptr;
}

void HostLookup::takeAnswer()
{
    if (!answer_ || hasEnded())
        return;
    int error = 0;
    {
        std::lock_guard<std::mutex> hold(answer_->mutex);
        if (!answer_->finished)
            return;
        error = answer_->error;
        addresses_ = answer_->addresses;
    }
    letGo();
    if (error != 0 || addresses_.isEmpty()) {
        // Said as Qt says it for an unknown name; the resolver's own words otherwise.
        const QString why = error == 0 || error == EAI_NONAME
                                ? QStringLiteral("Host not found")
                                : QString::fromLocal8Bit(::gai_strerror(error));
        fail(PortOpenFailure::Cause::HostNotFound, why);
        return;
    }
    succeed();
}

} // namespace vantrel
