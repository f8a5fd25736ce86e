#pragma once
// Writing a file the user named without ever leaving a half-written file in place of a
// good one, as the window words it: the CFG files and the check view's saved text both go
// through it.

#include <QString>

#include <string_view>

namespace vantrel {

// Writes `bytes` to `fileName`, never replacing anything but a regular file. Empty on
// success, else the message: a name held by a folder, pipe or device is refused in the
// window's words; a failed write is said in the host's own ("Cannot create file ..."),
// naming the file and the system's reason.
QString saveFileSafely(const QString& fileName, std::string_view bytes);

// The wording of the host's own file errors, which the user may already know.
QString fileError(const char* what, const QString& fileName, const QString& reason);

} // namespace vantrel
