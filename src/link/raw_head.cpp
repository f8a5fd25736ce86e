/*
 * Gathers a connection's first bytes and judges them once; after that take() leaves its argument
 * untouched until reset().
 */
#include "link/raw_head.h"

#include "core/telnet_codec.h"

#include <string_view>
#include <utility>

namespace vantrel {

RawHead::Verdict RawHead::take(QByteArray& bytes)
{
    if (decided_)
        return Verdict::Reader;
    held_.append(bytes);
    bytes.clear();
    if (held_.isEmpty())
        return Verdict::Held;
    // A lone IAC may begin a negotiation or be data, so it waits for a second byte.
    if (held_.size() < 2 && static_cast<unsigned char>(held_.at(0)) == telnet::kIac)
        return Verdict::Held;
    decided_ = true;
    bytes = std::exchange(held_, QByteArray{});
    if (telnet::opensWithNegotiation(
            std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        return Verdict::Telnet;
    return Verdict::Reader;
}

void RawHead::reset()
{
    held_.clear();
    decided_ = false;
}

} // namespace vantrel
