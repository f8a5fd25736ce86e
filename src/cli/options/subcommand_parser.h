#pragma once
// The parser every subcommand starts with: its options, its --help with the exit codes,
// and usage errors worded alike.

#include "cli/output/exit_codes.h"
#include "link/key_passphrase.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel::cli {

class KeyPassphraseOption;
class TlsOptions;

// The subcommand's parser: `--help` (and Qt's `--help-all`) shows `description` with the
// options and the command's exit codes and ends the program with 0, before anything else
// is looked at. A parse error (unknown option, missing value) or a check in the caller
// that fails ends the program with kExitUsage after one line.
class SubcommandParser
{
public:
    SubcommandParser(const QString& name, const QString& description,
                     const char* exitCodesHelp = kExitCodesHelp);
    ~SubcommandParser();
    SubcommandParser(const SubcommandParser&) = delete;
    SubcommandParser& operator=(const SubcommandParser&) = delete;
    QCommandLineParser& parser() { return parser_; }
    const QCommandLineParser& parser() const { return parser_; }
    // For commands that take ports: --ca, --pin, --cert and --key, whose files parse()
    // checks and makes the credentials of every tls:// and rfc2217+tls:// port; and
    // --key-passphrase-file.
    void acceptTlsOptions();
    // For commands that reach doors, whose site's server keys may be encrypted:
    // --key-passphrase-file, read by parse(). Included in acceptTlsOptions().
    void acceptKeyPassphraseFile();
    // Where encrypted keys' passphrases come from, after parse(); nothing for a command
    // that reaches no reader (its keys stay locked).
    const KeyPassphraseSource* keyPassphrases() const { return keyPassphrases_.get(); }
    // Parses the subcommand's arguments (the program name first). Returns false after
    // printing the help (exit code 0 then) or an error (kExitUsage); `exitCode` says which.
    bool parse(const QStringList& arguments, int* exitCode);
    // Prints "vantrel-cli NAME: message" and a pointer to --help; returns kExitUsage.
    int usageError(const QString& message) const;

private:
    QString name_;
    QString description_;
    const char* exitCodesHelp_;
    QCommandLineParser parser_;
    std::unique_ptr<TlsOptions> tlsOptions_;
    std::unique_ptr<KeyPassphraseOption> keyPassphraseOption_;
    std::unique_ptr<KeyPassphraseSource> keyPassphrases_;
};

} // namespace vantrel::cli
