/*
 * Gets the passphrase for an encrypted key from one source, fixed at construction: a named file
 * or, without one, the terminal. A named file that is refused or cannot be opened ends the
 * request; the terminal is not tried instead. Failures return an empty passphrase, with the reason
 * left in the caller's failure record.
 */
#include "link/key_passphrase.h"

#include "core/tls_credentials.h"
#include "link/owner_only_file.h"
#include "link/terminal_prompt.h"

#include <QFile>

#include <utility>

namespace vantrel {

namespace {

// A passphrase file holds one line; anything far larger is no such file.
constexpr qint64 kPassphraseFileLimit = qint64{64} * 1024;

// Sets only kind and file, so details the caller stored beforehand, such as mode or systemText,
// survive.
Passphrase refused(TlsCredentialsFailure* failure, TlsCredentialsFailure::Kind kind,
                   const QString& keyFile)
{
    failure->kind = kind;
    failure->file = keyFile;
    return {};
}

} // namespace

KeyPassphraseSource::KeyPassphraseSource(const QString& fileGiven, Prompt prompt)
    : file_(fileGiven.isEmpty() ? qEnvironmentVariable(kKeyPassphraseFileVariable) : fileGiven),
      prompt_(std::move(prompt))
{
}

Passphrase KeyPassphraseSource::passphraseFor(const QString& keyFile,
                                              TlsCredentialsFailure* failure) const
{
    using Kind = TlsCredentialsFailure::Kind;
    *failure = TlsCredentialsFailure{};
    if (file_.isEmpty()) {
        TerminalAnswer answer = askWithoutEcho(prompt_(keyFile));
        switch (answer.kind) {
        case TerminalAnswer::Kind::Typed:
            return std::move(answer.text);
        case TerminalAnswer::Kind::NoTerminal:
            return refused(failure, Kind::KeyHasPassphrase, keyFile);
        case TerminalAnswer::Kind::Closed:
            return refused(failure, Kind::PassphraseNotTyped, keyFile);
        }
        return {};
    }
    // Comes before the open, so a file refused for its mode is never read.
    if (const auto mode = modeOpenToOthers(file_.toStdString())) {
        failure->mode = *mode;
        failure->passphraseFile = file_;
        return refused(failure, Kind::PassphraseFileReadableByOthers, keyFile);
    }
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) {
        failure->systemText = file.errorString();
        failure->passphraseFile = file_;
        return refused(failure, Kind::PassphraseFileUnreadable, keyFile);
    }
    // Reads at most 65536 bytes; the rest of a longer file is ignored.
    const Passphrase whole(file.read(kPassphraseFileLimit));
    const std::string_view line = passphraseFileLine(
        std::string_view(whole.bytes().constData(), std::size_t(whole.bytes().size())));
    // Copies the line's bytes, so the result does not depend on the local buffer.
    return Passphrase(QByteArray(line.data(), qsizetype(line.size())));
}

} // namespace vantrel
