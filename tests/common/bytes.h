#pragma once
// Bytes as the simulated reader logs them, as a QByteArray to compare and print.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vantrel::testing {

inline QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

} // namespace vantrel::testing
