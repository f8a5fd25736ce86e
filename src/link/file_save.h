#pragma once
// Saving a file the safe way, for every "save" of the window and the command line: only a
// regular file (or a name not yet taken) is ever written. A FIFO, a device, a socket or a
// folder under that name is refused untouched. The bytes go to a new file beside the old
// one, which is renamed over it only once they are all written and flushed, so a failed
// save never leaves half a file in place of a good one.

#include <QString>

#include <string_view>

namespace vantrel {

struct FileSave
{
    enum class Result {
        Saved,
        NotAFile,    // something other than a regular file has that name; nothing written
        WriteFailed, // the system's reason in `reason`; the old file stays as it was
    };
    Result result = Result::Saved;
    // NotAFile: what is there ("a folder", "a FIFO", "a device", "a socket"), in English
    // for the command line; the window words it itself. WriteFailed: the system's error.
    QString reason;
    bool ok() const { return result == Result::Saved; }
};

FileSave saveFileReplacing(const QString& path, std::string_view bytes);

} // namespace vantrel
