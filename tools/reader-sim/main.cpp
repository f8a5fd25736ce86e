// reader-sim: a simulated Vantrel reader on a pseudo-terminal, for trying the
// configurator by hand without a reader on the desk.

#include "fleet.h"
#include "reader_sim.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns the command line into faults and settings, then runs one reader on a pseudo-terminal or a
// fleet of them on TCP ports. parseOptions() offers each option to parseFault() first and handles
// the rest itself; main() picks the mode from the result. A single reader serves on its own thread
// while the main thread polls it for commands to print and sends card lines; a fleet serves on the
// main thread and calls back for each command. SIGINT or SIGTERM ends either mode, through g_quit
// for the polling loop and requestStop() for the fleet. Exit codes are 0 for an orderly end, 1 for
// a port that cannot be opened and 2 for a usage error.
std::atomic<bool> g_quit{false};
// Set only while runFleet() serves. It stays null with a single reader, where g_quit alone ends
// the loop.
readersim::Fleet* g_fleet = nullptr;

// Does no printing or cleaning up itself: it only leaves word, and the interrupted mode winds down
// on its normal path.
void onSignal(int)
{
    g_quit = true;
    if (g_fleet)
        g_fleet->requestStop();
}

// Follows "Usage: PROGRAM [options]", PROGRAM as it was started (vantrel-reader-sim
// when installed).
const char* const kUsage =
    "A simulated Vantrel card reader on a pseudo-terminal. It prints the path to type into\n"
    "the configurator's port list, answers configuration commands and the boot-loader, and\n"
    "serves until Ctrl-C. With --fleet it is many readers at once, each on a TCP port of its\n"
    "own as a device server's raw ports give them, and prints the address of each.\n"
    "\n"
    "Options (TEXT may hold \\r \\n \\t \\\\ and \\xHH for control bytes):\n"
    "  --silent KEY            never answer the command KEY (ZGET, ZNOC, ZSAV, ...); repeatable\n"
    "  --store-instead KEY TEXT\n"
    "                          acknowledge KEY as usual but hold TEXT as its value\n"
    "  --cr-only-noc           acknowledge the no-card text with \"ZNOC0\" and CR alone\n"
    "  --ack KEY TEXT          answer KEY with TEXT instead (boot-loader: PROG, BLOCK)\n"
    "  --split N               send every reply and card line in pieces of N bytes\n"
    "  --gap MS                milliseconds between pieces (default 5)\n"
    "  --delay MS              wait MS milliseconds before each reply\n"
    "  --prog-on N             the boot-loader answers only the N-th PROG (0: never)\n"
    "  --missing-block N       the boot-loader does not acknowledge block N (from 0)\n"
    "  --vanish-after-block N  the port disappears after block N\n"
    "  --pace                  pace replies at the wire time of a 9600-baud line\n"
    "  --restart-after MS      after an upload, start the firmware once the line is quiet MS ms\n"
    "  --version-after TEXT    the version the firmware reports after an upload\n"
    "  --card-every SECONDS TEXT\n"
    "                          send TEXT every SECONDS seconds, as a reader does for each card\n"
    "  --fleet N               serve N readers over TCP (with --listen), each with its own\n"
    "                          settings and the faults above, every line at 9600 baud both ways\n"
    "  --listen HOST:PORT      reader i of the fleet on HOST (a numeric IPv4 address), port\n"
    "                          PORT+i; PORT 0: free ports of the system's choosing\n"
    "  --quiet                 do not print the commands received\n"
    "  --help                  show this text\n";

// Turns the backslash escapes a person types on the command line into bytes.
std::string decodeText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == '\\')
            out += '\\';
        else if (c == 'x' && i + 2 < text.size()) {
            // Here i is on the x, so the two digits are at i + 1 and i + 2; the condition above
            // makes sure both exist. The step of 2 puts i on the last digit, and the loop's own
            // increment moves past it.
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            // An unknown escape keeps its backslash, so \q stays \q. An \x with fewer than two
            // characters after it also ends up here.
            out += '\\';
            out += c;
        }
    }
    return out;
}

// Shows received bytes readably: control and non-ASCII bytes as escapes.
std::string printable(const std::string& bytes)
{
    std::string out;
    // The bytes are read as unsigned because a plain char may be signed: 0xE9 would then be
    // negative and printed with sign-extended digits instead of as \xE9.
    for (const unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            // Holds a backslash, an x, two digits and the closing zero, five bytes in all.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// True only when the whole text is one decimal number: "12" passes, while "12x" stops at the x and
// "" leaves end at the start, so both fail. The value is written even on failure, so callers must
// look at the result first.
bool parseInt(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// What the command line asks of the simulated reader.
struct Options
{
    readersim::Faults faults;
    // Fractions are allowed: 0.5 means two card lines a second.
    double cardEverySeconds = 0; // a card line this often; 0: none
    std::string cardText;
    bool quiet = false;
    long fleet = 0; // readers served over TCP; 0: one reader on a pseudo-terminal
    std::string listenHost;
    // -1 means that --listen was not given. 0 cannot serve for that, because it asks for free
    // ports.
    long firstPort = -1;
};

// The arguments after the program's name, taken one by one; an option short of its
// values ends the program with a usage error.
class Arguments
{
public:
    // next_ starts at 1, which skips the program's name.
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool atEnd() const { return next_ >= argc_; }
    // Does not check the bounds, so atEnd() must be false before the call. The option is
    // remembered for the error messages of value() and number().
    std::string option() { return option_ = argv_[next_++]; }
    // The option's next value.
    const char* value(int valuesLeft = 1)
    {
        // An option with two values passes 2 on its first call, so that a missing second value is
        // reported before the first is used. With "--ack PROG" as the whole command line, argc_ is
        // 3 and next_ is 2; 2 + 2 > 3 ends the program.
        if (next_ + valuesLeft > argc_) {
            std::fprintf(stderr, "reader-sim: %s needs %d argument(s)\n", option_.c_str(),
                         valuesLeft);
            std::exit(2);
        }
        return argv_[next_++];
    }
    // Takes the next value and ends the program unless it is a whole number, so callers need no
    // error path of their own.
    long number()
    {
        long value = 0;
        if (!parseInt(this->value(), value)) {
            std::fprintf(stderr, "reader-sim: %s needs a whole number\n", option_.c_str());
            std::exit(2);
        }
        return value;
    }

private:
    int argc_;
    char** argv_;
    int next_ = 1;
    std::string option_;
};

// A fault of the simulated reader: false when `option` names none.
bool parseFault(const std::string& option, Arguments& args, readersim::Faults& faults)
{
    // Each branch takes exactly the values its option has. The last branch takes none, so after
    // false the caller can still read the option's values.
    if (option == "--silent") {
        faults.silentKeys.push_back(args.value());
    } else if (option == "--store-instead") {
        // The key must be taken in a statement of its own, before the text, since each call to
        // value() moves on by one argument. Giving the same key again replaces its earlier text.
        const std::string key = args.value(2);
        faults.storeInstead[key] = decodeText(args.value());
    } else if (option == "--cr-only-noc") {
        faults.crOnlyNoCardAck = true;
    } else if (option == "--ack") {
        const std::string key = args.value(2);
        faults.ackOverride[key] = decodeText(args.value());
    } else if (option == "--split") {
        // A negative size is raised to 0, which sends a reply in one piece. Without that, the cast
        // to an unsigned type would turn -1 into a huge number.
        faults.replyPieceSize = static_cast<std::size_t>(std::max(0L, args.number()));
    } else if (option == "--gap") {
        faults.pieceGap = std::chrono::milliseconds{args.number()};
    } else if (option == "--delay") {
        faults.replyDelay = std::chrono::milliseconds{args.number()};
    } else if (option == "--prog-on") {
        faults.progAnswerOn = static_cast<int>(args.number());
    } else if (option == "--missing-block") {
        faults.missingBlockAck = static_cast<int>(args.number());
    } else if (option == "--vanish-after-block") {
        faults.vanishAfterBlock = static_cast<int>(args.number());
    } else if (option == "--pace") {
        faults.paceAtWireTime = true;
    } else if (option == "--restart-after") {
        faults.restartAfterUpload = std::chrono::milliseconds{args.number()};
    } else if (option == "--version-after") {
        faults.versionAfterUpload = args.value();
    } else {
        return false;
    }
    return true;
}

// Reads the options. Returns the exit code when the program ends here (the help shown, a
// usage error), nothing when the reader is to run.
std::optional<int> parseOptions(int argc, char** argv, Options& options)
{
    Arguments args(argc, argv);
    while (!args.atEnd()) {
        const std::string option = args.option();
        if (option == "--help" || option == "-h") {
            // Only the last part of the path is shown, so /usr/bin/vantrel-reader-sim is printed
            // as vantrel-reader-sim.
            const char* slash = std::strrchr(argv[0], '/');
            std::printf("Usage: %s [options]\n", slash ? slash + 1 : argv[0]);
            std::fputs(kUsage, stdout);
            return 0;
        }
        // On true the option's values are already used up, and the loop goes straight to the next
        // option.
        if (parseFault(option, args, options.faults))
            continue;
        if (option == "--card-every") {
            // atof() gives 0 for text that is no number, so such text fails the test for a
            // positive number below.
            options.cardEverySeconds = std::atof(args.value(2));
            options.cardText = decodeText(args.value());
            if (options.cardEverySeconds <= 0) {
                std::fprintf(stderr,
                             "reader-sim: --card-every needs a positive number of seconds\n");
                return 2;
            }
        } else if (option == "--quiet") {
            options.quiet = true;
        } else if (option == "--fleet") {
            options.fleet = args.number();
            if (options.fleet <= 0) {
                std::fprintf(stderr, "reader-sim: --fleet needs a positive number of readers\n");
                return 2;
            }
        } else if (option == "--listen") {
            const std::string address = args.value();
            // Splits at the last colon. The test for a missing colon must come first in the
            // condition below, because colon + 1 would otherwise wrap to 0 and the whole text
            // would be read as the port.
            const auto colon = address.rfind(':');
            long port = -1;
            if (colon == std::string::npos || !parseInt(address.substr(colon + 1).c_str(), port) ||
                port < 0 || port > 65535) {
                std::fprintf(stderr,
                             "reader-sim: --listen needs HOST:PORT with a port of 0-65535, "
                             "not %s\n",
                             address.c_str());
                return 2;
            }
            options.listenHost = address.substr(0, colon);
            options.firstPort = port;
        } else {
            std::fprintf(stderr, "reader-sim: unknown option %s (see --help)\n", option.c_str());
            return 2;
        }
    }
    // Each side tells whether its option was given, so the two differ when just one was. Port 0
    // counts as given.
    if ((options.fleet > 0) != (options.firstPort >= 0)) {
        std::fprintf(stderr, "reader-sim: --fleet and --listen go together\n");
        return 2;
    }
    // No value means carry on. The help returns 0, which is a value too and ends the program.
    return std::nullopt;
}

// Shows each command the host sends and sends the card lines asked for, until a signal.
void runUntilSignalled(readersim::ReaderSim& sim, const Options& options)
{
    using Clock = std::chrono::steady_clock;
    // Converted once to the clock's own ticks, so that fractions of a second survive and the
    // additions below are exact.
    const auto cardPeriod = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.cardEverySeconds));
    // The first card line goes out one full period after the start, not at once.
    auto nextCard = Clock::now() + cardPeriod;
    // How many commands are already printed. sim.commands() returns the whole record each time, so
    // this index keeps earlier ones from being shown again.
    std::size_t shown = 0;
    while (!g_quit) {
        // Sets the pace of the loop: a signal, a new command or a due card line is noticed after
        // about 50 ms at the latest.
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
        if (!options.quiet) {
            const auto commands = sim.commands();
            for (; shown < commands.size(); ++shown)
                std::printf("<- %s\n", printable(commands[shown]).c_str());
            std::fflush(stdout);
        }
        if (options.cardEverySeconds > 0 && Clock::now() >= nextCard) {
            sim.send(options.cardText, options.faults.replyPieceSize, options.faults.pieceGap);
            // Counts on from the planned time and not from now, so the delay of the sleep does not
            // add up over many cards.
            nextCard += cardPeriod;
        }
    }
}

// Serves the fleet on this thread until a signal; each reader's commands are shown under
// its address.
int runFleet(const Options& options)
{
    readersim::Fleet fleet(static_cast<int>(options.fleet), options.faults);
    std::string error;
    // The ports must be bound before the loop below, since with port 0 the numbers are known only
    // afterwards.
    if (!fleet.listen(options.listenHost, static_cast<std::uint16_t>(options.firstPort), &error)) {
        std::fprintf(stderr, "reader-sim: %s\n", error.c_str());
        return 1;
    }
    // The observer runs inside the fleet's loop, so it reads the ports from here.
    std::vector<unsigned> ports;
    for (int i = 0; i < fleet.size(); ++i) {
        ports.push_back(fleet.port(i));
        std::printf("tcp://%s:%u\n", options.listenHost.c_str(), ports.back());
    }
    // Flushed at once, so that a script reading this output through a pipe gets the addresses
    // while the fleet runs.
    std::fflush(stdout);
    if (!options.quiet) {
        // Captures locals by reference. That holds because the observer is called on this thread
        // from within run(), which returns before they go out of scope.
        fleet.setCommandObserver([&](int reader, const std::string& command) {
            std::printf("%s:%u <- %s\n", options.listenHost.c_str(),
                        ports[static_cast<std::size_t>(reader)], printable(command).c_str());
            std::fflush(stdout);
        });
    }
    if (options.cardEverySeconds > 0)
        fleet.sendEvery(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::duration<double>(options.cardEverySeconds)),
                        options.cardText);
    // The pointer is set before the handlers are installed, so a signal that arrives between these
    // lines and run() still finds the fleet.
    g_fleet = &fleet;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    fleet.run();
    // The reverse order of the setup: the handlers go first, so none can run with a pointer to a
    // fleet about to be destroyed.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_fleet = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Tests whether there is a code, not whether it is nonzero, so the 0 of --help also ends the
    // program here.
    if (const auto exitCode = parseOptions(argc, argv, options))
        return *exitCode;
    if (options.fleet > 0)
        return runFleet(options);

    readersim::ReaderSim sim(options.faults);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "reader-sim: no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    // Installed before the path is printed, so that a Ctrl-C from then on reaches sim.stop()
    // below, which removes the link and its temporary directory.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Simulated reader on %s - type this path into the port list\n",
                sim.portPath().c_str());
    std::fflush(stdout);
    runUntilSignalled(sim, options);
    sim.stop();
    return 0;
}
