#pragma once
// The ports named on a command line, checked before anything is sent to any of them.

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

namespace vantrel::cli {

// How many readers a command's PORT arguments name.
enum class PortCount {
    One,           // one reader
    Several,       // one reader's port, several allowed
    AsManyAsNeeded // a command made for many readers at once
};

// The PORT arguments, their help naming every kind of port a command takes.
void addPortArguments(QCommandLineParser& parser, PortCount count);

// What is wrong with the ports named, as a usage error, or nothing: none named; an empty
// name; a malformed network name ("tcp://h:65536: port 65536 is out of range 1-65535"); a
// local name that is a regular file (with `fileHint`, such as "--settings", added
// as the option the file was likely meant for); a port named twice (also through a link:
// pts/5 and a link to it are one port).
std::optional<QString> portArgumentsProblem(const QStringList& ports, const QString& fileHint = {});

} // namespace vantrel::cli
