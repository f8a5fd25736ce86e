#pragma once
// A simulated Vantrel reader on a pseudo-terminal. It speaks the configuration commands
// and the boot-loader from the reader's side, with faults on demand, and records every
// byte it received. Its protocol is its own copy, written from the reader's side.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace readersim {

struct Faults
{
    // Commands, named by their four-character key ("ZGET", "ZNOC", "ZSAV", ...), that
    // the reader never answers (it still acts on them: a value is set, "ZSAV" stores).
    std::vector<std::string> silentKeys;
    // Keys whose value the reader acknowledges as usual but holds as this other value
    // instead (a reader that does not keep what it was told).
    std::map<std::string, std::string> storeInstead;
    // Acknowledges the no-card text with "ZNOC0" and CR alone, no LF.
    bool crOnlyNoCardAck = false;
    // Replaces the acknowledgement of a key with other bytes (a wrong acknowledgement).
    // The boot-loader's answers are keyed "PROG" (the greeting) and "BLOCK" (a data block).
    std::map<std::string, std::string> ackOverride;
    // Sends each reply in pieces of this many bytes (0: in one piece), `pieceGap` apart.
    std::size_t replyPieceSize = 0;
    std::chrono::milliseconds pieceGap{5};
    // Delay before each reply.
    std::chrono::milliseconds replyDelay{0};
    // A line the reader sends on its own right after taking "ZGET" and before its reply,
    // as when a card is shown to it meanwhile (also when "ZGET" is silent).
    std::string lineBeforeReadReply;
    // Bytes of noise sent right before every reply (configuration and boot-loader alike).
    std::string bytesBeforeReply;
    // The port vanishes right after this command arrives, unanswered ("ZNOC", "ZGET", ...).
    std::string vanishOnKey;
    // The boot-loader answers only the n-th "PROG" (1: the first; 0: never).
    int progAnswerOn = 1;
    // The boot-loader does not acknowledge this block (counted from 0; -1: none).
    int missingBlockAck = -1;
    // The port vanishes right after this block is received (-1: never).
    int vanishAfterBlock = -1;
    // Acknowledgements are paced at the 9600-baud wire time of what was received and
    // sent (960 bytes a second), as a real line would.
    bool paceAtWireTime = false;
    // After an upload (blocks received), the boot-loader starts the firmware once the line
    // has been quiet this long, as a reader restarts into its new firmware (0: it stays in
    // the boot-loader until leaveBootLoader()). The firmware then reports
    // `versionAfterUpload` as its version, when given.
    std::chrono::milliseconds restartAfterUpload{0};
    std::string versionAfterUpload;
};

// An answer of the boot-loader as it left, with what it had taken by then.
struct Acknowledgement
{
    int block = -1;            // the block acknowledged (from 0); -1: a greeting
    int greetingsReceived = 0; // greetings taken in this boot-loader session by then
    int blocksReceived = 0;    // data blocks taken by then
};

class ReaderSim
{
public:
    explicit ReaderSim(Faults faults = {});
    ~ReaderSim();
    ReaderSim(const ReaderSim&) = delete;
    ReaderSim& operator=(const ReaderSim&) = delete;

    // Creates the pseudo-terminal and a stable path (a symlink to its slave) and starts
    // serving on a thread of its own. False, with `error` set, when no pty can be had.
    bool start(std::string* error = nullptr);
    void stop();
    // The path a program opens; it stays the same across vanish() and reappear().
    std::string portPath() const;

    // The port vanishes: the reader closes its side and the path disappears.
    void vanish();
    // A new pseudo-terminal behind the same path.
    bool reappear();

    void setFaults(Faults faults);

    // The reader's settings, key to value, as it reports them to "ZGET\r".
    std::map<std::string, std::string> settings() const;
    void setSettings(std::map<std::string, std::string> settings);
    // The settings as last stored by "ZSAV\r".
    std::map<std::string, std::string> storedSettings() const;

    // Every command (up to and including its CR) and every boot-loader frame (up to and
    // including its 0xC0), as received, in order.
    std::vector<std::string> commands() const;
    // Every byte received, in order.
    std::string receivedBytes() const;
    // The image the boot-loader received: the frames unstuffed and concatenated.
    std::vector<std::uint8_t> bootImage() const;
    void clearRecord();

    // Sends bytes on its own (a card line for check mode), in pieces `gap` apart.
    void send(const std::string& bytes, std::size_t pieceSize = 0,
              std::chrono::milliseconds gap = std::chrono::milliseconds{5});

    // The boot-loader side: whether "RPOG" 0xC0 CR switched the reader over, how often it
    // did, how many "PROG" greetings and data blocks the current boot-loader session took.
    bool inBootLoader() const;
    int bootLoaderEntries() const;
    int greetingsReceived() const;
    int blocksReceived() const;
    // Every answer the boot-loader sent ("ASK106" to a greeting or a block), in order.
    std::vector<Acknowledgement> acknowledgements() const;
    // Back to the running firmware (as after a finished update and a restart).
    void leaveBootLoader();
    // Into a boot-loader waiting for its greeting, as a reader whose upload was cut off
    // and that was restarted since: it answers no configuration command.
    void enterBootLoader();

private:
    // A reader of the fleet (fleet.h) is this same reader with a socket for its line.
    friend struct FleetReader;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The settings of a fresh reader, in the order it lists them.
std::vector<std::pair<std::string, std::string>> defaultSettings();

} // namespace readersim
