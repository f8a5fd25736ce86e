#pragma once
// What a device server's close of an open line meant, from what it said on the connection:
// a close in the system's words or its own, and right after a TLS open the server's
// answer to the client certificate.

#include "link/line_loss.h"
#include "link/listen_refusal.h"

namespace vantrel {

// `soonAfterOpen`: the close came within a negotiation's answer time (and two round
// trips) of the open, so that it answers the open rather than anything sent since.
LineLoss lossOnClose(const ListenHeard& heard, bool soonAfterOpen);

} // namespace vantrel
