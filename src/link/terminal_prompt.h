#pragma once
// A secret asked on the controlling terminal (/dev/tty, whatever standard input and output
// are: they may carry settings and results), with its echo off, as ssh and gpg ask. The
// terminal's modes come back on every way out: the line typed, the terminal closed, and a
// signal (Ctrl-C, a hang-up, kill), which is delivered again once they are back, so the
// program ends as it would have; after a stop (Ctrl-Z) and fg the question is asked again.

#include "link/passphrase.h"

#include <QString>

namespace vantrel {

struct TerminalAnswer
{
    enum class Kind {
        Typed,      // `text` holds the line, without its end
        NoTerminal, // the program has no controlling terminal (a service, a pipeline's job)
        Closed,     // the terminal ended (Ctrl-D, a hang-up) before a line was typed
    };
    Kind kind = Kind::NoTerminal;
    Passphrase text;
};

TerminalAnswer askWithoutEcho(const QString& prompt);

} // namespace vantrel
