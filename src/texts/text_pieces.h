#pragma once
// The pieces that the words of several topics are made of.

#include <QString>

#include <chrono>
#include <string_view>

namespace vantrel::texts::pieces {

// Wire keys and the reader's own texts are Latin-1 bytes.
inline QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// "5000 ms", from a time-out as the code holds it.
inline QString milliseconds(std::chrono::milliseconds timeout)
{
    return QString::number(timeout.count()) + QStringLiteral(" ms");
}

} // namespace vantrel::texts::pieces
