#pragma once
// The conversations the window has with a reader, as the command line runs them on one
// link: open the port, read, write and store, read again to verify. Each step reports
// in English, naming the command key and what happened.

#include "core/reader_settings.h"
#include "link/line_loss.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
class SerialLink;
struct PortOpenFailure;
} // namespace vantrel

namespace vantrel::cli {

// A reader that has just started its new firmware may miss the first question.
inline constexpr int kReadAttemptsAfterUpload = 2;

class ReaderSession
{
public:
    ReaderSession(SerialLink& link, const QString& port);
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    // False with failure() set when the port does not open.
    bool open();
    // The settings the reader reports ("ZGET\r"), read over defaults.
    std::optional<ReaderSettings> read();
    // Every set command, then "ZSAV\r".
    bool write(const ReaderSettings& settings);
    // Only the set commands of `keys` (in the order of writing), then "ZSAV\r".
    bool write(const ReaderSettings& settings, const std::vector<std::string>& keys);

    QString failure() const { return failure_; }
    // True once the port has gone away (unplugged, the server closed the connection).
    bool portLost() const;
    // The command key of the step that failed last ("ZNOC", "ZSAV", ...).
    QString failedKey() const { return failedKey_; }

private:
    bool writeKeys(const ReaderSettings& settings, const std::vector<std::string>* keys);
    // Why: the port went away, or it turned out to be a telnet port named as raw TCP.
    QString whyGone() const;

    SerialLink& link_;
    QString port_;
    std::optional<LineLoss> lost_;
    QString failure_;
    QString failedKey_;
    QMetaObject::Connection lostConnection_;
};

} // namespace vantrel::cli
