#pragma once
// The line a message about a reader that did not answer gains after its first line: the
// port, and what the technician can check or do next (as a failed open says why).

#include <QString>

#include <chrono>
#include <string_view>

namespace vantrel {

// `message` with `advice` as its second line; the first line stays as it was.
QString withAdvice(const QString& message, const QString& advice);

// "ZGET" went unanswered for its `timeout`.
QString readNotAnsweredAdvice(const QString& port, std::chrono::milliseconds timeout);
// The set command `key` ("ZNOC"), or the store command "ZSAV", was not acknowledged.
QString notAcknowledgedAdvice(const QString& port, std::string_view key);
// The boot-loader did not greet back.
QString bootLoaderSilentAdvice(const QString& port);
// The boot-loader stopped acknowledging blocks.
QString blockNotAcknowledgedAdvice(const QString& port);

// A setting as the window names it, by its caption ("«Карта убрана»"), for `key`.
QString settingCaption(std::string_view key);

} // namespace vantrel
