// reader-sim: a simulated Vantrel reader on a pseudo-terminal, for trying the
// configurator by hand without a reader on the desk.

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

namespace {

std::atomic<bool> g_quit{false};

void onSignal(int)
{
    g_quit = true;
}

// Follows "Usage: PROGRAM [options]", PROGRAM as it was started (vantrel-reader-sim
// when installed).
const char* const kUsage =
    "A simulated Vantrel card reader on a pseudo-terminal. It prints the path to type into\n"
    "the configurator's port list, answers configuration commands and the boot-loader, and\n"
    "serves until Ctrl-C.\n"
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
    "  --quiet                 do not print the commands received\n"
    "  --help                  show this text\n";

// Turns the backslash escapes a person types on the command line into bytes.
std::string decodeText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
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
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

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
    double cardEverySeconds = 0; // a card line this often; 0: none
    std::string cardText;
    bool quiet = false;
};

// The arguments after the program's name, taken one by one; an option short of its
// values ends the program with a usage error.
class Arguments
{
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool atEnd() const { return next_ >= argc_; }
    std::string option() { return option_ = argv_[next_++]; }
    // The option's next value.
    const char* value(int valuesLeft = 1)
    {
        if (next_ + valuesLeft > argc_) {
            std::fprintf(stderr, "reader-sim: %s needs %d argument(s)\n", option_.c_str(),
                         valuesLeft);
            std::exit(2);
        }
        return argv_[next_++];
    }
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
    if (option == "--silent") {
        faults.silentKeys.push_back(args.value());
    } else if (option == "--store-instead") {
        const std::string key = args.value(2);
        faults.storeInstead[key] = decodeText(args.value());
    } else if (option == "--cr-only-noc") {
        faults.crOnlyNoCardAck = true;
    } else if (option == "--ack") {
        const std::string key = args.value(2);
        faults.ackOverride[key] = decodeText(args.value());
    } else if (option == "--split") {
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
            const char* slash = std::strrchr(argv[0], '/');
            std::printf("Usage: %s [options]\n", slash ? slash + 1 : argv[0]);
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (parseFault(option, args, options.faults))
            continue;
        if (option == "--card-every") {
            options.cardEverySeconds = std::atof(args.value(2));
            options.cardText = decodeText(args.value());
            if (options.cardEverySeconds <= 0) {
                std::fprintf(stderr,
                             "reader-sim: --card-every needs a positive number of seconds\n");
                return 2;
            }
        } else if (option == "--quiet") {
            options.quiet = true;
        } else {
            std::fprintf(stderr, "reader-sim: unknown option %s (see --help)\n", option.c_str());
            return 2;
        }
    }
    return std::nullopt;
}

// Shows each command the host sends and sends the card lines asked for, until a signal.
void runUntilSignalled(readersim::ReaderSim& sim, const Options& options)
{
    using Clock = std::chrono::steady_clock;
    const auto cardPeriod = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.cardEverySeconds));
    auto nextCard = Clock::now() + cardPeriod;
    std::size_t shown = 0;
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
        if (!options.quiet) {
            const auto commands = sim.commands();
            for (; shown < commands.size(); ++shown)
                std::printf("<- %s\n", printable(commands[shown]).c_str());
            std::fflush(stdout);
        }
        if (options.cardEverySeconds > 0 && Clock::now() >= nextCard) {
            sim.send(options.cardText, options.faults.replyPieceSize, options.faults.pieceGap);
            nextCard += cardPeriod;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto exitCode = parseOptions(argc, argv, options))
        return *exitCode;

    readersim::ReaderSim sim(options.faults);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "reader-sim: no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Simulated reader on %s - type this path into the port list\n",
                sim.portPath().c_str());
    std::fflush(stdout);
    runUntilSignalled(sim, options);
    sim.stop();
    return 0;
}
