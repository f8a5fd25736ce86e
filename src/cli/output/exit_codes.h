#pragma once
// The exit codes of vantrel-cli and how --help words them.

namespace vantrel::cli {

enum ExitCode : int {
    kExitSuccess = 0,    // every port succeeded
    kExitPortFailed = 1, // at least one port failed, or the output could not be written
    kExitUsage = 2,      // a usage error or a refused file: nothing was sent
    // apply --dry-run: every door was read and at least one would change, as Terraform's
    // plan says with its detailed exit code, so that a pipeline tells a drift from a fault.
    kExitChangesPending = 3,
};

inline constexpr char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  every port succeeded\n"
    "  1  at least one port failed (its line says why; the other ports still finish)\n"
    "  2  a usage error, an unreadable or invalid settings or ROM file, or another apply\n"
    "     running on the same site (nothing is sent)\n"
    "A result that cannot be written (standard output or a file: disc full, ...) is an error\n"
    "with its reason, exit 1. write and flash finish every port all the same; a line they\n"
    "cannot write (a closed pipe) is dropped and their exit code still tells the ports' results.\n";

// The program's own help adds what only apply says.
inline constexpr char kProgramExitCodesNote[] =
    "apply has codes of its own: 3 when a dry run finds changes pending, 1 when doors\n"
    "were left untouched (vantrel-cli apply --help).\n";

inline constexpr char kApplyExitCodesHelp[] =
    "Exit codes:\n"
    "  0  every door is at its group (--dry-run: every door was read and none would\n"
    "     change)\n"
    "  1  at least one door failed (its line says why; the other doors of its batch still\n"
    "     finish), doors were left untouched by --max-failures or an interrupt, or a result\n"
    "     or the site's record could not be written; --dry-run: a door could not be read\n"
    "  2  a usage error, a site file with faults, an unreadable ROM or settings file, or\n"
    "     another apply running on the same site (nothing is sent)\n"
    "  3  --dry-run only: every door was read and at least one would change\n"
    "A failure wins over changes pending: a dry run with both exits 1.\n";

// The exit codes of the commands that work on no port.
inline constexpr char kPreviewExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the text was printed\n"
    "  1  the format or the argument list is at fault (the reason goes to stderr), or the\n"
    "     text could not be written\n"
    "  2  a usage error\n";
inline constexpr char kPortsExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the ports were listed\n"
    "  1  the port search failed (the ports found before it are listed), or the list could\n"
    "     not be written\n"
    "  2  a usage error\n";
inline constexpr char kDoorsExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the doors were listed\n"
    "  1  the list could not be written\n"
    "  2  a usage error, or a site file with faults (each with its line and column)\n";
inline constexpr char kReportExitCodesHelp[] =
    "Exit codes:\n"
    "  0  the report was written; with --door, the door's history was printed (none when no\n"
    "     command has reached it, which stderr says)\n"
    "  1  the report or the record could not be read or written (the reason goes to stderr)\n"
    "  2  a usage error (with --door, a name that is no door of the site), or a site file\n"
    "     with faults (each with its line and column)\n";

} // namespace vantrel::cli
