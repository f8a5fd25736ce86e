#pragma once
// The settings of a fresh window: the initial table, no-card text and controls, restated
// here rather than taken from the code under test.

#include "core/config_commands.h"
#include "core/reader_settings.h"

namespace vantrel::testing {

inline ReaderSettings initialSettings()
{
    ReaderSettings s;
    s.table.formats = {R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)", "", "", "", ""};
    s.table.arguments = {"b0 b1 b2 b3 b4 b5 b6 b7", "", "", "", ""};
    s.noCard = R"(No Card\r\n)";
    s.wiegandBits = 26;
    s.compatibility = false;
    s.byteOrder = ByteOrderValue("0-1-2-3-4-5-6-7");
    return s;
}

} // namespace vantrel::testing
