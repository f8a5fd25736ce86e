#pragma once
// Text that came from outside (a site file, a reader) made safe to print.

#include <QString>

namespace vantrel::texts {

// Every control character (C0, DEL and C1: ESC, BEL, the OSC and CSI that would set a
// terminal's title or move its cursor) shown as \xHH, so that a line says what the text
// holds and does nothing to the terminal showing it.
QString escapedForTerminal(const QString& text);

} // namespace vantrel::texts
