#pragma once
// A raw line's first bytes, until they show whether a telnet server speaks: it opens the
// connection with its negotiation, and a forwarder or a slow path may bring that at any
// time, even amid the reader's first reply, so the first bytes decide whenever they come.

#include <QByteArray>

namespace vantrel {

class RawHead
{
public:
    enum class Verdict {
        Held,   // too few bytes yet to tell: nothing to pass on
        Reader, // the bytes (and all later ones) are the reader's
        Telnet, // a telnet server speaks: the line must stop
    };

    // Takes what arrived; on Reader, `bytes` holds what is to be passed on (the held
    // first bytes included).
    Verdict take(QByteArray& bytes);
    void reset();
    // Whether the decision is made (the connection's first bytes were the reader's).
    bool decided() const { return decided_; }
    // An RFC 2217 line frames its telnet itself: nothing to decide there.
    void markDecided() { decided_ = true; }

private:
    QByteArray held_;
    bool decided_ = false;
};

} // namespace vantrel
