/*
 * Puts the facts of errors, progress and results into the English sentences the command line
 * shows. Most functions switch over a kind or cause held in a plain struct and return text;
 * nothing here prints or keeps state. Larger messages are built from smaller ones: openFailure()
 * hands TLS causes to tlsOpenFailure(), which uses tlsCredentialsFailure(), and siteFault() reuses
 * the texts for settings files, ROM files, network names and credentials. An empty string mostly
 * means there is nothing to say, and several callers choose a shorter sentence by it. Text from a
 * site file is made fit for the terminal only in siteFaultAt().
 */
#include "cli/output/texts.h"

#include "cli/output/lines.h"

#include "core/cfg_file.h"
#include "core/reader_settings.h"
#include "core/setting_keys.h"
#include "core/time_left.h"
#include "link/network_port.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::cli::texts {

namespace {

QString latin1(std::string_view text)
{
    // A string_view need not end in a zero byte, so its length is passed along. Each byte becomes
    // one character, which cannot fail.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString milliseconds(std::chrono::milliseconds timeout)
{
    return QString::number(timeout.count()) + QStringLiteral(" ms");
}

std::string inQuotes(std::string_view member)
{
    // Adds the quotes only; a quote or control character inside the text stays as it is.
    return "\"" + std::string(member) + "\"";
}

// A member of a settings file, with its entry and the entry's family where it has one:
// "\"formats\" entry 2 (Mifare)", or "\"formats\" member \"mifare\"" where the file named
// the family.
QString memberAt(const SettingsFileError& error)
{
    std::string what = inQuotes(error.member);
    // The family's name wins over the entry's number when both are set. A negative entry means
    // that the error concerns the member as a whole; any other must be a valid index into
    // kFamilyCaptions.
    if (!error.family.empty())
        what += " member " + inQuotes(error.family);
    else if (error.entry >= 0)
        what += " entry " + std::to_string(error.entry) + " (" +
                std::string(kFamilyCaptions[std::size_t(error.entry)]) + ")";
    return QString::fromStdString(what);
}

QString wiegandChoices()
{
    QString text;
    // Puts "or" before the last count and commas before the others: three counts read "a, b or c",
    // two read "a or b", and one stands alone.
    for (std::size_t i = 0; i < WiegandBitCounts.size(); ++i) {
        if (i > 0)
            text +=
                i + 1 == WiegandBitCounts.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        text += QString::number(WiegandBitCounts[i]);
    }
    return text;
}

QString familyNames()
{
    // Taken from the table itself, so a family added there shows up in the messages without a
    // change here.
    QStringList names;
    for (const std::string_view name : kFamilyNames)
        names << QString::fromStdString(inQuotes(name));
    return names.join(QStringLiteral(", "));
}

QString knownMembers()
{
    // Lists the table's members in the table's order, for the message about an unknown one.
    QStringList members;
    for (const std::string_view member : kSettingsFileMembers)
        members << QString::fromStdString(inQuotes(member));
    return members.join(QStringLiteral(", "));
}

} // namespace

// Names a setting for people by what MeaningOfKey() says of its key. The two kinds that exist once
// per card family add the family's caption, so their family must be a valid index into
// kFamilyCaptions. A key of unknown meaning is returned unchanged, so the result still tells the
// reader of the message which key it was.
std::string settingName(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case Kind::Format:
        return "format " + std::string(kFamilyCaptions[std::size_t(meaning.family)]);
    case Kind::Arguments:
        return "arguments " + std::string(kFamilyCaptions[std::size_t(meaning.family)]);
    case Kind::NoCard:
        return "no-card text";
    case Kind::Wiegand:
        return "Wiegand type";
    case Kind::Compatibility:
        return "compatibility mode";
    case Kind::ByteOrder:
        return "byte order";
    case Kind::Version:
        return "firmware version";
    case Kind::Save:
        return "store";
    case Kind::ReadAll:
        return "read";
    case Kind::Unknown:
        // The switch has no default, so a compiler that warns about unhandled enumerators will
        // point here when a kind is added.
        break;
    }
    return std::string(key);
}

// Names the place in a settings file where the setting stands, where settingName() gives its name
// in words. Format and arguments live in lists, so they get the family's index counted from 0:
// family 2 is "entry 2".
std::string settingMember(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case Kind::Format:
        return inQuotes(kCfgFormatsMember) + " entry " + std::to_string(meaning.family);
    case Kind::Arguments:
        return inQuotes(kCfgArgumentsMember) + " entry " + std::to_string(meaning.family);
    case Kind::NoCard:
        return inQuotes(kCfgNoCardMember);
    case Kind::ByteOrder:
        return inQuotes(kJsonByteOrder);
    // The remaining kinds have no member name here and are shown by their key.
    default:
        return std::string(key);
    }
}

QString keyAndName(std::string_view key)
{
    // Gives the key as sent and then its meaning, as in "KEY (byte order)". For a key of unknown
    // meaning both parts are the same text.
    return latin1(key) + QStringLiteral(" (") + QString::fromStdString(settingName(key)) +
           QLatin1Char(')');
}

// Joins the differing keys in the order given. The sentence ends with that list, so it makes sense
// only for at least one key.
QString heldOtherValues(const std::vector<std::string>& keys)
{
    QStringList named;
    for (const std::string& key : keys)
        named << keyAndName(key);
    return QStringLiteral("verify: the reader holds other values for ") +
           named.join(QStringLiteral(", "));
}

QString writeProblem(const WriteProblem& problem)
{
    const QString key = QString::fromStdString(problem.key);
    // The name serves two of the kinds; a missing Wiegand type is told by its key alone.
    const QString name = QString::fromStdString(settingName(problem.key));
    switch (problem.kind) {
    case WriteProblem::Kind::NoWiegand:
        return key + QStringLiteral(": no Wiegand type chosen");
    case WriteProblem::Kind::ControlByte:
        // Values given by a file or an option were checked before: this one is the
        // reader's own, and sending it back would break the command.
        return key + QStringLiteral(
                         ": the reader's %1 holds a control character (%2) that no command may "
                         "carry; nothing was sent: give this setting a new value")
                         .arg(name, latin1(ControlByteName(problem.controlByte)));
    // Leaves the switch for the return below, which states both sizes: 70 bytes against a limit of
    // 64 reads "is 70 bytes long; the reader takes at most 64".
    case WriteProblem::Kind::TooLong:
        break;
    }
    return key + QStringLiteral(": %1 is %2 bytes long; the reader takes at most %3")
                     .arg(name)
                     .arg(problem.bytes)
                     .arg(problem.limit);
}

// Explains a control character in a value the user gave, and how to write it instead. Without
// namedBySetting the text begins with a space and no subject, so the caller must put the name of
// the file member or option in front of it.
QString controlCharacterGiven(std::string_view key, char c, bool namedBySetting)
{
    const QString escape = latin1(ControlByteEscape(c));
    const QString setting =
        namedBySetting ? QString::fromStdString(settingName(key) + " (" + settingMember(key) + ")")
                       : QString();
    // For a tab whose escape is \t this reads "write \t as the characters backslash and t": mid(1)
    // drops the backslash from the escape. The setting's name is joined on after the markers are
    // filled, so nothing in it is taken for a marker.
    return setting +
           QStringLiteral(" holds a control character (%1) that no reader command may carry; "
                          "write %2 as the characters backslash and %3")
               .arg(latin1(ControlByteName(c)), escape, escape.mid(1));
}

// Shows per card family how the card line held differs from the one wanted. Differences without
// card lines are passed over, and the order is that in which the families first appear.
QStringList cardLines(const std::vector<SettingDifference>& differences, CardLineForm form)
{
    QStringList lines;
    std::vector<int> shown;
    for (const SettingDifference& d : differences) {
        // One family may come up in several differences, while its card line is worth showing
        // once; the first one found is used.
        if (!d.hasCardLines || std::find(shown.begin(), shown.end(), d.family) != shown.end())
            continue;
        shown.push_back(d.family);
        const auto caption = kFamilyCaptions[std::size_t(d.family)];
        // The two forms differ in the words between and after the values: "A here, B on file" when
        // comparing, "A -> B" for a change.
        lines << QStringLiteral("    %1 card line: %2%3%4")
                     .arg(QString::fromLatin1(caption.data(), qsizetype(caption.size())),
                          QString::fromStdString(d.heldCardLine),
                          form == CardLineForm::HereOnFile ? QStringLiteral(" here, ")
                                                           : QStringLiteral(" -> "),
                          QString::fromStdString(d.wantedCardLine));
        if (form == CardLineForm::HereOnFile)
            lines.last() += QStringLiteral(" on file");
    }
    return lines;
}

QString settingsFileError(const SettingsFileError& error)
{
    using Kind = SettingsFileError::Kind;
    // Built before the switch for the many kinds that name a member; the kinds about the file as a
    // whole ignore it.
    const QString member = memberAt(error);
    switch (error.kind) {
    case Kind::TooLarge:
        return QStringLiteral("too large for a settings file");
    case Kind::NotJsonObject:
        return QStringLiteral("not a JSON object of settings");
    case Kind::NotJson:
        // The parser's own text is filled in last, so a percent sign in it cannot be mistaken for
        // one of the other markers.
        return QStringLiteral("line %1, column %2: not JSON: %3")
            .arg(error.line)
            .arg(error.column)
            .arg(QString::fromStdString(error.detail));
    case Kind::NotWholeNumber:
        return member + QStringLiteral(" is not a whole number");
    case Kind::NotFiveTexts:
        return member + QStringLiteral(" must hold five texts");
    case Kind::NotFamilyTexts:
        return member +
               QStringLiteral(" must hold five texts, or an object of texts by card family (") +
               familyNames() + QStringLiteral(")");
    case Kind::NotText:
        return member + QStringLiteral(" is not a text");
    case Kind::NotInCodePage:
        return member + QStringLiteral(" holds characters the reader's code page cannot hold");
    // States the length found beside the limit, so the user can see by how much to shorten the
    // text.
    case Kind::TooLong:
        return member + QStringLiteral(" is %1 bytes long; the reader takes at most %2")
                            .arg(error.bytes)
                            .arg(error.limit);
    case Kind::NotWiegandBits:
        return member + QStringLiteral(" must be a Wiegand bit count: ") + wiegandChoices();
    case Kind::NotByteOrder:
        return member + QStringLiteral(" must be eight digits, \"_\" for a cleared position");
    // The member's name comes from the file and is joined with plus signs, not passed through
    // arg(), so a "%1" in it is shown as written.
    case Kind::UnknownMember:
        return QStringLiteral("unknown member ") + member +
               QStringLiteral("; the known members are ") + knownMembers();
    // Does not use memberAt(), which would present the unknown family as a member that exists;
    // here the family is quoted as the name that was not found.
    case Kind::UnknownFamily:
        return QString::fromStdString(inQuotes(error.member) + " names no card family " +
                                      inQuotes(error.family)) +
               QStringLiteral("; the families are ") + familyNames();
    case Kind::NotUtf8: {
        char hex[8];
        // The size given to snprintf bounds the write to the array; "0x", two digits and the
        // closing zero take five of its eight bytes.
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(error.byte));
        return QStringLiteral("byte offset %1 (%2) is not UTF-8; a settings object is UTF-8 (only "
                              "a CFG file may "
                              "be in the code page)")
            .arg(error.offset)
            .arg(QLatin1String(hex));
    }
    }
    // Reached only by a value that has no case above.
    return {};
}

QString noReplyWithin(std::chrono::milliseconds timeout)
{
    return QStringLiteral("no reply within ") + milliseconds(timeout);
}

QString readNotAnswered()
{
    // Key and timeout are taken from the command itself, so the message follows when either is
    // changed there.
    const ConfigCommand readAll = ReadAllCommand();
    return QString::fromStdString(readAll.key) + QStringLiteral(": ") +
           noReplyWithin(readAll.timeout);
}

// Used for a command that was sent and not confirmed; readNotAnswered() speaks of a reply instead,
// since reading returns values.
QString notAcknowledged(std::string_view key, std::chrono::milliseconds timeout)
{
    return latin1(key) + QStringLiteral(": no acknowledgement within ") + milliseconds(timeout);
}

namespace {

// The server gave no reason: what a server that closes so usually means, said as such.
QString closedAfterTlsBegan(bool clientCertificateGiven)
{
    // Serves both a connection lost in use and one that failed to open. The advice turns on
    // whether a client certificate was given: with one, the server's list of allowed certificates
    // is the place to look; without one, the options that supply it are named.
    return clientCertificateGiven
               ? QStringLiteral("the device server closed the connection right after TLS began, "
                                "without saying why: if it refused the client certificate, have "
                                "it allowed on the server (ser2net: its authdir's allowed_certs)")
               : QStringLiteral("the device server closed the connection right after TLS began, "
                                "without saying why: if it wants a client certificate, give "
                                "--cert FILE --key FILE");
}

} // namespace

// Says that a port in use was lost, with the reason in brackets where one is known. The cases
// collect only the reason, and the frame around it is added once at the end.
QString portWentAway(const std::optional<LineLoss>& loss)
{
    QString why;
    // No loss given means no reason is known, which ends in the short sentence below.
    if (loss) {
        switch (loss->kind) {
        case LineLoss::Kind::System:
            why = loss->systemText;
            break;
        case LineLoss::Kind::DeviceGone:
            // Returns at once because this is a whole sentence; inside the frame it would say
            // twice that the port is gone.
            return QStringLiteral(
                "the port is gone (the device was unplugged, or its other end closed)");
        case LineLoss::Kind::ServerClosed:
            // A suggested name is present only when TLS might explain the silent close; without it
            // no guess is offered.
            why = loss->suggestedName.isEmpty()
                      ? QStringLiteral("the device server closed the connection")
                      : QStringLiteral("the device server closed the connection without a "
                                       "word; a TLS port is named %1")
                            .arg(loss->suggestedName);
            break;
        case LineLoss::Kind::ClosedAfterTlsBegan:
            why = closedAfterTlsBegan(loss->clientCertificateGiven);
            break;
        case LineLoss::Kind::ClientCertificateRequired:
            why = QStringLiteral(
                "the device server closed the connection after TLS began: it asks for a "
                "client certificate and none was given");
            break;
        case LineLoss::Kind::ClientCertificateRefused:
            why = QStringLiteral(
                "the device server closed the connection after TLS began: it refused the "
                "client certificate");
            break;
        case LineLoss::Kind::TlsOnPlainName:
            why =
                QStringLiteral("the device server speaks TLS: name it %1").arg(loss->suggestedName);
            break;
        case LineLoss::Kind::TelnetOnRawPort:
            // Both names go into one arg() call, which fills the markers in a single pass, so a
            // percent sign in the device's name is left alone.
            why = QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it %2")
                      .arg(loss->device, loss->suggestedName);
            break;
        }
    }
    // Covers a missing loss and also a system error that came without text, which would otherwise
    // leave empty brackets.
    if (why.isEmpty())
        return QStringLiteral("the port went away");
    return QStringLiteral("the port went away (%1)").arg(why);
}

namespace {

// Only what would let this user in: joining the device's group helps only where the group
// may read and write it.
QString accessDenied(const PortOpenFailure& failure)
{
    switch (failure.remedy) {
    case PortOpenFailure::Remedy::JoinGroup:
        // The group's name fills both places marked %1, the explanation and the command. The -a
        // keeps the user's other groups, and the new login is needed because a session's groups
        // are set when it starts.
        return QStringLiteral(
                   "permission denied (the device belongs to group %1): add yourself to the group "
                   "(sudo usermod -aG %1 $USER) and log in again")
            .arg(failure.deviceGroup);
    case PortOpenFailure::Remedy::OwnerOrUdevRule:
        // Group membership would not help in this case, so the owner is named, with a udev rule as
        // the lasting way to change access.
        return QStringLiteral(
                   "permission denied (only its owner %1 may open the device): run as %1, or give "
                   "access with a udev rule")
            .arg(failure.deviceOwner);
    case PortOpenFailure::Remedy::None:
        break;
    }
    return QStringLiteral("permission denied");
}

// What went wrong in reaching a device server inside TLS, and what to do.
QString tlsOpenFailure(const PortOpenFailure& failure)
{
    const CertificateFacts& c = failure.certificate;
    // UTC stands in quotes so that Qt prints it as letters and not as format codes. It is true
    // only because the dates below are converted with toUTC() before they are formatted.
    const QString date = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    switch (failure.cause) {
    case PortOpenFailure::Cause::TlsCredentials:
        return QStringLiteral("%1: %2").arg(failure.device,
                                            tlsCredentialsFailure(failure.credentials));
    case PortOpenFailure::Cause::TlsNotSpoken:
        // What the server said is quoted when it said something, since a greeting often shows what
        // kind of port was reached.
        return failure.serverText.isEmpty()
                   ? QStringLiteral(
                         "%1: the port speaks no TLS (a plain port): name it tcp:// or rfc2217://")
                         .arg(failure.device)
                   : QStringLiteral("%1: the port speaks no TLS (a plain port; it said \"%2\"): "
                                    "name it tcp:// or "
                                    "rfc2217://")
                         .arg(failure.device, failure.serverText);
    case PortOpenFailure::Cause::TlsOnPlainName:
        return QStringLiteral("%1: the port speaks TLS: name it %2")
            .arg(failure.device, failure.suggestedName);
    case PortOpenFailure::Cause::CertificateUntrusted:
        // The fingerprint is filled in twice, once to be compared with the owner's and once within
        // the --pin option ready to be copied.
        return QStringLiteral(
                   "%1: the server's certificate is not trusted (subject \"%2\", issuer \"%3\", "
                   "SHA-256 %4): if the server's owner confirms this fingerprint, trust it with "
                   "--ca "
                   "FILE (the CA's certificate, or the server's own) or --pin sha256:%4")
            .arg(failure.device, c.subject, c.issuer, c.sha256);
    case PortOpenFailure::Cause::CertificateNameMismatch:
        // Shows the name that was asked for beside the names the certificate carries; either side
        // can be the one to change.
        return QStringLiteral("%1: the server's certificate is not made out to %2 (it names %3): "
                              "name the server "
                              "as its certificate does, or have its certificate made for %2")
            .arg(failure.device, failure.host, c.names.join(QStringLiteral(", ")));
    case PortOpenFailure::Cause::CertificateExpired:
        return QStringLiteral(
                   "%1: the server's certificate expired on %2: have it renewed on the server (or "
                   "check this computer's clock)")
            .arg(failure.device, c.notAfter.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificateNotYetValid:
        return QStringLiteral("%1: the server's certificate is valid only from %2: check this "
                              "computer's clock "
                              "(or the server's certificate)")
            .arg(failure.device, c.notBefore.toUTC().toString(date));
    case PortOpenFailure::Cause::CertificatePinMismatch:
        return QStringLiteral(
                   "%1: the server's certificate (SHA-256 %2) is not the one pinned (%3): another "
                   "server, or a new certificate; ask the server's owner before pinning it")
            .arg(failure.device, c.sha256, failure.pin);
    case PortOpenFailure::Cause::ClientCertificateRequired:
        return QStringLiteral("%1: the server asks for a client certificate and none was given: "
                              "give --cert FILE "
                              "--key FILE")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClientCertificateRefused:
        return QStringLiteral(
                   "%1: the server refused the client certificate: have it allowed on the server "
                   "(ser2net: its authdir's allowed_certs), or give the certificate made for this "
                   "site")
            .arg(failure.device);
    case PortOpenFailure::Cause::ClosedAfterTlsBegan:
        return QStringLiteral("%1: %2").arg(failure.device,
                                            closedAfterTlsBegan(failure.clientCertificateGiven));
    case PortOpenFailure::Cause::TlsUndecidable:
        // The limit is cut to whole seconds by duration_cast, so a limit of 2500 ms would be shown
        // as 2 s, while the round trip stays in milliseconds.
        return QStringLiteral("%1: nothing was sent: the path's round trip (%2 ms) is too long to "
                              "tell within %3 s a TLS server from a telnet one, which speaks "
                              "first")
            .arg(failure.device)
            .arg(failure.roundTrip.count())
            .arg(std::chrono::duration_cast<std::chrono::seconds>(kTlsListenLimit).count());
    case PortOpenFailure::Cause::TlsFailed:
        return QStringLiteral("%1: TLS failed: %2").arg(failure.device, failure.systemText);
    // Other causes give an empty text, which openFailure() shows as a bare "cannot open the port".
    // Because of this default, a TLS cause added later gets no compiler warning here.
    default:
        return {};
    }
}

} // namespace

// Describes what is wrong with a pin, a certificate or a key given by option. The struct's fields
// change meaning with the kind: for a malformed pin systemText holds the pin as typed, for an
// unreadable file it holds the system's reason.
QString tlsCredentialsFailure(const TlsCredentialsFailure& failure)
{
    using Kind = TlsCredentialsFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::MalformedPin:
        return QStringLiteral(
                   "--pin %1: a pin is sha256: and the certificate's 64 hexadecimal digits "
                   "(openssl x509 -noout -fingerprint -sha256 -in FILE prints them)")
            .arg(failure.systemText);
    case Kind::CertificateWithoutKey:
        return QStringLiteral("--cert %1 needs --key, the client certificate's private key")
            .arg(failure.file);
    case Kind::KeyWithoutCertificate:
        return QStringLiteral("--key %1 needs --cert, the client certificate").arg(failure.file);
    case Kind::Unreadable:
        return QStringLiteral("cannot read %1: %2").arg(failure.file, failure.systemText);
    case Kind::NoCertificate:
        return QStringLiteral("%1 holds no PEM certificate").arg(failure.file);
    case Kind::NoKey:
        return QStringLiteral("%1 holds no PEM private key").arg(failure.file);
    case Kind::KeyReadableByOthers:
        // The mode is printed in octal, four digits wide and filled with zeros, as chmod takes it:
        // the number 420 appears as 0644. The file's name is used twice, the second time in the
        // command that mends it.
        return QStringLiteral("%1: the private key may be read by others (mode %2); it is not used "
                              "until it is "
                              "its owner's alone: chmod 600 %1")
            .arg(failure.file)
            .arg(failure.mode, 4, 8, QLatin1Char('0'));
    case Kind::KeyHasPassphrase:
        return QStringLiteral(
                   "%1: the private key has a passphrase, and nothing here asks for one: remove it "
                   "(openssl pkey -in %1 -out COPY.key) or use a copy without one made for the "
                   "site, "
                   "kept with chmod 600")
            .arg(failure.file);
    case Kind::KeyDoesNotMatchCertificate:
        // Speaks of the --cert option, so siteCredentials() has its own sentence for a key named
        // in a site file.
        return QStringLiteral(
                   "%1 is not the private key of the client certificate given with --cert")
            .arg(failure.file);
    case Kind::NoTlsSupport:
        return QStringLiteral(
            "this system's Qt has no TLS backend (Qt's OpenSSL plugin, in libqt6network6)");
    }
    return {};
}

// Explains why a network port's name could not be understood. The problem's text is the piece of
// the name at fault, and the kinds where something is absent do not use it. siteFault() calls this
// too, for the ports and hosts of a site file.
QString networkNameProblem(const NetworkNameProblem& problem)
{
    using Kind = NetworkNameProblem::Kind;
    const QString text = QString::fromStdString(problem.text);
    switch (problem.kind) {
    case Kind::UnknownScheme:
        return QStringLiteral(
                   "%1 is no kind of port here: a network port is named tcp://HOST:PORT (raw TCP) "
                   "or rfc2217://HOST:PORT, inside TLS tls://HOST:PORT or rfc2217+tls://HOST:PORT")
            .arg(text);
    case Kind::NoHost:
        return QStringLiteral("no host before the port (name it tcp://HOST:PORT)");
    case Kind::BadHost:
        return QStringLiteral("\"%1\" is not a host name or an IPv4 address").arg(text);
    case Kind::BadIpv6:
        return QStringLiteral("[%1] is not an IPv6 address").arg(text);
    case Kind::UnclosedBracket:
        return QStringLiteral("the IPv6 address has no closing ] (name it tcp://[ADDRESS]:PORT)");
    case Kind::Ipv6NeedsBrackets:
        return QStringLiteral("an IPv6 address goes in brackets, as tcp://[::1]:PORT");
    case Kind::NoPort:
        return QStringLiteral("no port number (name it tcp://HOST:PORT)");
    case Kind::PortNotNumber:
        return QStringLiteral("port \"%1\" is not a number").arg(text);
    case Kind::PortOutOfRange:
        // The bounds come from the same constants the problem type defines, so the message shows
        // the range as it is declared there.
        return QStringLiteral("port %1 is out of range %2-%3")
            .arg(text)
            .arg(NetworkNameProblem::kFirstPort)
            .arg(NetworkNameProblem::kLastPort);
    case Kind::TextAfterPort:
        return QStringLiteral("\"%1\" after the port: a network port has no path").arg(text);
    }
    return {};
}

// Says why a port could not be opened. Each case fills in the reason alone, and the last statement
// puts "cannot open the port" before it, so a reason must read well after a colon.
QString openFailure(const PortOpenFailure& failure)
{
    QString why;
    switch (failure.cause) {
    // No reason is set, which leaves the bare sentence.
    case PortOpenFailure::Cause::None:
        break;
    case PortOpenFailure::Cause::NoName:
        why = QStringLiteral("no port named");
        break;
    case PortOpenFailure::Cause::NotFound:
        why = QStringLiteral("no such device: check the name and that the reader is connected "
                             "('vantrel-cli ports' lists the ports found)");
        break;
    case PortOpenFailure::Cause::AccessDenied:
        why = accessDenied(failure);
        break;
    case PortOpenFailure::Cause::InUse:
        why = QStringLiteral("another program holds it");
        break;
    case PortOpenFailure::Cause::Other:
        // The system's text may be empty, and then the bare sentence is used.
        why = failure.systemText;
        break;
    case PortOpenFailure::Cause::Stopped:
        why = QStringLiteral("stopped");
        break;
    case PortOpenFailure::Cause::BadNetworkName:
        why = QStringLiteral(
            "a network port is named tcp://HOST:PORT or rfc2217://HOST:PORT (tls://HOST:PORT or "
            "rfc2217+tls://HOST:PORT inside TLS)");
        break;
    case PortOpenFailure::Cause::HostNotFound:
        why = QStringLiteral("%1: host unknown").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectionRefused:
        why = QStringLiteral("%1: connection refused").arg(failure.device);
        break;
    case PortOpenFailure::Cause::ConnectTimeout:
        // The limit is taken from kConnectTimeout and shown in whole seconds; the message about
        // the name lookup uses the same limit.
        why = QStringLiteral("%1: no answer within %2 s")
                  .arg(failure.device)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count());
        break;
    case PortOpenFailure::Cause::InUseByOtherClient:
        // What the server said could hold a percent sign. Passing it together with the device in
        // one arg() call keeps it from being read as a marker.
        why = QStringLiteral("%1: in use by another client of the device server (it said \"%2\")")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerRefused:
        why = QStringLiteral("%1: the device server said \"%2\" and closed the connection")
                  .arg(failure.device, failure.serverText);
        break;
    case PortOpenFailure::Cause::ServerClosed:
        why = failure.suggestedName.isEmpty()
                  ? QStringLiteral("%1: the device server closed the connection without a word")
                        .arg(failure.device)
                  : QStringLiteral("%1: the device server closed the connection without a "
                                   "word; a TLS port is named %2")
                        .arg(failure.device, failure.suggestedName);
        break;
    case PortOpenFailure::Cause::TelnetOnRawPort:
        why =
            failure.tls
                ? QStringLiteral("%1: a telnet (RFC 2217) port inside TLS, not raw: name it %2")
                      .arg(failure.device, failure.suggestedName)
                : QStringLiteral("%1: a telnet (RFC 2217) port, not raw TCP: name it rfc2217://%1")
                      .arg(failure.device);
        break;
    case PortOpenFailure::Cause::TooManyOpenFiles:
        why = QStringLiteral("too many open files (limit %1)").arg(failure.openFilesLimit);
        break;
    case PortOpenFailure::Cause::NotRfc2217Server:
        // Each form points to the raw scheme that matches how the port was reached, so the advice
        // does not take a TLS port out of TLS.
        why = failure.tls
                  ? QStringLiteral(
                        "%1: the server does not speak RFC 2217 inside TLS (name it tls://)")
                        .arg(failure.device)
                  : QStringLiteral("%1: the server does not speak RFC 2217 (name it tcp://)")
                        .arg(failure.device);
        break;
    case PortOpenFailure::Cause::NameLookupTimeout:
        why = QStringLiteral("%1: the name lookup did not finish within %2 s")
                  .arg(failure.device)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count());
        break;
    // These causes must each have a case in tlsOpenFailure() as well; one listed only here would
    // come back empty and lose its reason.
    case PortOpenFailure::Cause::TlsCredentials:
    case PortOpenFailure::Cause::TlsNotSpoken:
    case PortOpenFailure::Cause::TlsOnPlainName:
    case PortOpenFailure::Cause::CertificateUntrusted:
    case PortOpenFailure::Cause::CertificateNameMismatch:
    case PortOpenFailure::Cause::CertificateExpired:
    case PortOpenFailure::Cause::CertificateNotYetValid:
    case PortOpenFailure::Cause::CertificatePinMismatch:
    case PortOpenFailure::Cause::ClientCertificateRequired:
    case PortOpenFailure::Cause::ClientCertificateRefused:
    case PortOpenFailure::Cause::ClosedAfterTlsBegan:
    case PortOpenFailure::Cause::TlsUndecidable:
    case PortOpenFailure::Cause::TlsFailed:
        why = tlsOpenFailure(failure);
        break;
    }
    return why.isEmpty() ? QStringLiteral("cannot open the port")
                         : QStringLiteral("cannot open the port: ") + why;
}

// Tells why a ROM file is refused, or gives an empty text when nothing is wrong. Both the upload's
// outcome and a fault in a site file are worded by it.
QString romProblem(RomProblem problem)
{
    switch (problem) {
    case RomProblem::None:
        return {};
    case RomProblem::CannotOpen:
        return QStringLiteral("cannot read the ROM file");
    case RomProblem::TooShort:
        return QStringLiteral("not a ROM file: shorter than its 4-byte length");
    case RomProblem::CountTooSmall:
        return QStringLiteral("not a ROM file: the length at its end is below 4");
    case RomProblem::CountBeyondFile:
        return QStringLiteral("not a ROM file: the length at its end is beyond the file's size");
    case RomProblem::EmptyPayload:
        return QStringLiteral("the ROM file holds no firmware");
    case RomProblem::TooLarge:
        // Turns the limit from bytes into MiB by whole division: 16777216 bytes would read 16 MiB,
        // and a limit that is not a multiple of 1048576 is rounded down.
        return QStringLiteral("not a ROM file: larger than %1 MiB")
            .arg(kMaxRomFileSize / (std::size_t{1024} * 1024));
    }
    return {};
}

// Describes an image that was accepted: its size, how it is cut into blocks, and the stored length
// beside the file's size.
QString romLayout(const RomLayout& layout)
{
    QString blocks;
    // An image smaller than one block is sent as a single short block, so there is no division to
    // explain.
    if (layout.wholeBlocks == 0)
        blocks = QStringLiteral("1 block");
    else if (layout.remainder == 0)
        blocks = QStringLiteral("%1 of %2 bytes")
                     .arg(blockCount(int(layout.wholeBlocks)))
                     .arg(kRomBlockSize);
    else
        blocks = QStringLiteral("%1 blocks (%2 of %3 bytes, then %4 bytes)")
                     .arg(layout.wholeBlocks + 1)
                     .arg(layout.wholeBlocks)
                     .arg(kRomBlockSize)
                     .arg(layout.remainder);
    QString text = QStringLiteral("a firmware image of %1 bytes in %2; the length at the end, %3, "
                                  "fits the file (%4 bytes)")
                       .arg(layout.payloadSize)
                       .arg(blocks)
                       .arg(layout.count)
                       .arg(layout.fileSize);
    // Said only when the image does not start at the first byte, so that the user can account for
    // the difference in size.
    if (layout.payloadOffset > 0)
        text += QStringLiteral("; the %1 bytes before the image are not read")
                    .arg(layout.payloadOffset);
    return text;
}

QString blockCount(int count)
{
    return count == 1 ? QStringLiteral("1 block") : QStringLiteral("%1 blocks").arg(count);
}

// Turns the index of a failed block, counted from 0, into words counted from 1. With 12 blocks,
// index 0 is "block 1 of 12" and index 11 is "block 12 of 12". Index 12 is past the last block and
// stands for the closing frame.
QString blockOf(int failedBlock, int blocks)
{
    if (failedBlock >= blocks)
        return QStringLiteral("the closing frame after block %1 of %1").arg(blocks);
    return QStringLiteral("block %1 of %2").arg(failedBlock + 1).arg(blocks);
}

QString firmwareLoaded(int blocks)
{
    return QStringLiteral("firmware loaded (%1)").arg(blockCount(blocks));
}

// Words the end of an upload, success included. The block count is needed for success and to place
// a failed block among the rest.
QString uploadFailure(const UploadOutcome& outcome, int blocks)
{
    switch (outcome.result) {
    case kUploadDone:
        return firmwareLoaded(blocks);
    case kUploadPortNotOpened:
        return QStringLiteral("PROG: cannot open the port again for the boot-loader");
    case kUploadRomRefused:
        return romProblem(outcome.romProblem);
    case kUploadNoBootLoader:
        // A late answer shows that the boot-loader is running and the path is slow, so the advice
        // is to flash again; without any answer only the attempts made are stated.
        if (outcome.greetingAnsweredLate)
            return QStringLiteral(
                       "PROG: the boot-loader answered, but later than the %1 attempts of %2 ms "
                       "allowed; the reader waits in its boot-loader: flash again "
                       "(rfc2217:// measures the real round trip)")
                .arg(kBootGreetingAttempts)
                .arg(kBootGreetingTimeout.count());
        return QStringLiteral("PROG: no ASK106 from the boot-loader in %1 attempts of %2 ms")
            .arg(kBootGreetingAttempts)
            .arg(kBootGreetingTimeout.count());
    case kUploadBlockNotAcknowledged:
        // A lost port is told apart from a block that timed out, because waiting longer would not
        // have helped. The text also says in what state the reader was left.
        if (outcome.portLost)
            return blockOf(outcome.failedBlock, blocks) + QStringLiteral(": ") + portWentAway() +
                   QStringLiteral("; the reader waits in its boot-loader for a new upload");
        return blockOf(outcome.failedBlock, blocks) + QStringLiteral(": no ASK106 within ") +
               milliseconds(kBlockTimeout);
    }
    // A result without a case is shown by its number, so it can still be looked up.
    return QStringLiteral("the upload ended with result %1").arg(outcome.result);
}

namespace {

QString quotedUtf8(const std::string& utf8)
{
    // Takes the bytes as UTF-8, as the site file's texts are, and leaves escaping to
    // siteFaultAt().
    return QLatin1Char('"') + QString::fromStdString(utf8) + QLatin1Char('"');
}

QString inTable(const SiteFault& f)
{
    // A fault without a table name lies at the top level of the file, where there is no table to
    // quote.
    return f.name.empty() ? QStringLiteral("at the top of the file")
                          : QStringLiteral("in ") + quotedUtf8(f.name);
}

QString nearestText(const std::string& nearest)
{
    // Brings its own leading space, so with no near match the marker it fills disappears without a
    // trace in the sentence.
    return nearest.empty() ? QString()
                           : QStringLiteral(" (did you mean %1?)").arg(quotedUtf8(nearest));
}

} // namespace

// A server's credentials file that cannot be used, in the words --cert and --key get.
QString siteCredentials(const SiteFault& f)
{
    using C = SiteFault::Credentials;
    using Kind = TlsCredentialsFailure::Kind;
    // Copies the fault into the struct that the option texts use, so the sentences are written
    // once. The mode matters only for a key others can read.
    TlsCredentialsFailure failure;
    failure.file = QString::fromStdString(f.path);
    failure.systemText = QString::fromStdString(f.detail);
    failure.mode = f.mode;
    switch (f.credentials) {
    case C::None:
        return {};
    case C::Unreadable:
        failure.kind = Kind::Unreadable;
        break;
    case C::NoCertificate:
        failure.kind = Kind::NoCertificate;
        break;
    case C::NoKey:
        failure.kind = Kind::NoKey;
        break;
    case C::KeyReadableByOthers:
        failure.kind = Kind::KeyReadableByOthers;
        break;
    case C::KeyHasPassphrase:
        failure.kind = Kind::KeyHasPassphrase;
        break;
    case C::KeyDoesNotMatchCertificate:
        // Returns its own sentence, since the shared one names the --cert option and here the
        // certificate comes from the file's "cert" member.
        return QStringLiteral("%1 is not the private key of the client certificate named by "
                              "\"cert\"")
            .arg(failure.file);
    }
    return tlsCredentialsFailure(failure);
}

// Words one fault of a site file without its position, which siteFaultAt() adds. The fields are
// shared between kinds: name is mostly the door, server or table at fault, and other is the second
// party, such as the missing group or the other door on the same port.
QString siteFault(const SiteFault& f)
{
    using K = SiteFault::Kind;
    const auto q = [](const std::string& utf8) { return QString::fromStdString(utf8); };
    switch (f.kind) {
    case K::Syntax:
        return QStringLiteral("not TOML: ") + q(f.detail);
    case K::TooDeep:
        return QStringLiteral("nested deeper than %1 levels (tables, dotted keys, inline tables "
                              "and arrays); a site file needs four")
            .arg(kSiteNestingLimit);
    case K::UnknownMember:
        // The member's name is whatever the file holds, so the texts are filled in by one arg()
        // call and a "%2" in the name stays as written.
        return QStringLiteral("unknown member %1 %2%3")
            .arg(quotedUtf8(f.member), inTable(f), nearestText(f.nearest));
    case K::MissingMember:
        // Members missing at the top level belong to the site itself, which has no name to quote.
        return QStringLiteral("%1 needs the member %2")
            .arg(f.name.empty() ? QStringLiteral("the site") : quotedUtf8(f.name),
                 quotedUtf8(f.member));
    case K::WrongType:
        return QStringLiteral("%1 %2 must be a %3")
            .arg(quotedUtf8(f.member), inTable(f), q(f.expected));
    case K::BadName:
        return QStringLiteral("%1: a name in [%2] holds letters, digits, - and _ only")
            .arg(quotedUtf8(f.name), q(f.member));
    case K::UnknownGroup:
        return QStringLiteral("door %1 names the group %2, which the site does not have%3")
            .arg(quotedUtf8(f.name), quotedUtf8(f.other), nearestText(f.nearest));
    case K::UnknownServer:
        return QStringLiteral("door %1 names the server %2, which [servers] does not have%3")
            .arg(quotedUtf8(f.name), quotedUtf8(f.other), nearestText(f.nearest));
    case K::PortTakenTwice:
        return QStringLiteral("doors %1 and %2 are on one port (%3)")
            .arg(quotedUtf8(f.other), quotedUtf8(f.name), q(f.detail));
    case K::BadPort:
        // With a portProblem the text was taken for a network name and the exact mistake is known.
        // Without one it fits neither form, so both are described.
        if (f.portProblem)
            return QStringLiteral("door %1: %2: %3")
                .arg(quotedUtf8(f.name), q(f.detail), networkNameProblem(*f.portProblem));
        return QStringLiteral(
                   "door %1: %2 is no port; give a serial port's path or SCHEME://SERVER:PORT")
            .arg(quotedUtf8(f.name), quotedUtf8(f.detail));
    case K::BadHost:
        return QStringLiteral("server %1: host %2: %3")
            .arg(quotedUtf8(f.name), quotedUtf8(f.detail),
                 f.portProblem ? networkNameProblem(*f.portProblem) : QString());
    case K::FileUnreadable:
        return QStringLiteral("%1: cannot read the file named by %2")
            .arg(q(f.path), quotedUtf8(f.member));
    case K::SettingsRefused:
        // The file's path goes in front because the fault lies in the settings file, while the
        // position added later is one in the site file.
        return q(f.path) + QStringLiteral(": ") + settingsFileError(f.settingsError);
    case K::SettingsControl: {
        // As for a value given by option, the escape is shown whole and then without its
        // backslash, here with the settings file's path.
        const std::string_view escape = ControlByteEscape(f.control);
        return QStringLiteral("%1: %2 holds a control character (%3) that no reader command may "
                              "carry; write %4 "
                              "as the characters backslash and %5")
            .arg(q(f.path), q(settingName(f.key)), latin1(ControlByteName(f.control)),
                 latin1(escape), latin1(escape.substr(1)));
    }
    case K::SettingsEmpty:
        return q(f.path) + QStringLiteral(": the settings file gives no setting");
    case K::RomRefused:
        return q(f.path) + QStringLiteral(": ") + romProblem(f.romProblem);
    case K::BadPin:
        return QStringLiteral("server %1: \"pin\" is sha256: and the certificate's 64 hexadecimal "
                              "digits, a colon allowed between two (as openssl prints them)")
            .arg(quotedUtf8(f.name));
    case K::CredentialsHalf:
        // Names the member that is there first and the one that is lacking second.
        return QStringLiteral(
                   "server %1 gives %2 without %3: a client certificate and its key go together")
            .arg(quotedUtf8(f.name), quotedUtf8(f.member), quotedUtf8(f.other));
    case K::CredentialsRefused:
        return QStringLiteral("server %1: ").arg(quotedUtf8(f.name)) + siteCredentials(f);
    }
    return {};
}

// Gives the blocks done, the percentage and, where it can be reckoned, the time left. The
// percentage is rounded down: 5 of 12 blocks is 500 / 12, shown as 41%, so 100% appears only when
// all blocks are done. The max() keeps a count of 0 from being a division by zero.
QString firmwareProgress(int done, int blocks, std::chrono::milliseconds elapsed)
{
    QString text = QStringLiteral("block %1 of %2, %3%")
                       .arg(done)
                       .arg(blocks)
                       .arg(done * 100 / std::max(blocks, 1));
    // There may be no estimate for the values given, and then the text ends after the percentage.
    if (const auto left = timeLeft(elapsed, done, blocks))
        text += QStringLiteral(", %1 s left").arg(left->count());
    return text;
}

QString setupStage(SetupStage stage)
{
    switch (stage) {
    case SetupStage::Reading:
        return QStringLiteral("reading its settings");
    case SetupStage::Firmware:
        return QStringLiteral("loading the firmware");
    case SetupStage::ReadingAfterFlash:
        return QStringLiteral("reading the settings of the new firmware");
    case SetupStage::Writing:
        return QStringLiteral("writing and storing the settings");
    case SetupStage::Verifying:
        return QStringLiteral("reading the settings back");
    }
    return {};
}

// Puts the position in front in the form file:line:column, as in "site.toml:12:5: ...". Escaping
// comes last, over the whole line, so that the file's name and the quoted texts are both covered.
QString siteFaultAt(const QString& fileName, const SiteFault& fault)
{
    // The file's own text (names, hosts, the parser's quote of it) may hold anything.
    return escapedForTerminal(
        QStringLiteral("%1:%2:%3: ").arg(fileName).arg(fault.where.line).arg(fault.where.column) +
        siteFault(fault));
}

// Replaces control characters by visible text, so that a quoted name cannot move the cursor or
// break the line. An escape character (0x1B) is shown as \x1b, and tabs and line breaks are
// replaced too. A backslash already in the text is kept as it is, so the result is for reading and
// cannot be turned back with certainty.
QString escapedForTerminal(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the codes below 0x20, the delete character 0x7F and the second control range 0x80
        // to 0x9F, which some terminals obey as well. Other characters pass unchanged, among them
        // both halves of a surrogate pair.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

namespace {

// The system's own words for an error number: "No space left on device".
QString systemReason(const std::error_code& error)
{
    // The system words its messages in the encoding of the user's locale, hence the conversion
    // from local 8-bit text.
    return QString::fromLocal8Bit(error.message());
}

} // namespace

QString recordNotOpened(const QString& fileName, const std::error_code& error)
{
    // A folder gets the same short words here as in siteFileUnreadable(). Comparing with std::errc
    // matches the condition, not one platform's error number.
    return fileName + QStringLiteral(": cannot open the site's record for appending: ") +
           (error == std::errc::is_a_directory ? QStringLiteral("is a folder")
                                               : systemReason(error));
}

QString recordNotWritten(const QString& fileName, const std::error_code& error)
{
    return fileName + QStringLiteral(": cannot write the site's record: ") + systemReason(error);
}

// Takes one error for all the doors counted; SiteRecordFile passes the first failure the log met.
QString doorsWithoutRecordLine(int count, const std::error_code& error)
{
    return (count == 1 ? QStringLiteral("1 door has no line")
                       : QStringLiteral("%1 doors have no line").arg(count)) +
           QStringLiteral(" in the site's record: ") + systemReason(error);
}

QString siteFileUnreadable(const SiteFileUnreadable& unreadable)
{
    QString why;
    switch (unreadable.kind) {
    case SiteFileUnreadable::Kind::CannotOpen:
        // Only a failed open has a reason from the system; the other two kinds bring their own
        // words.
        why = unreadable.systemText;
        break;
    case SiteFileUnreadable::Kind::IsFolder:
        why = QStringLiteral("is a folder");
        break;
    case SiteFileUnreadable::Kind::TooLarge:
        why = QStringLiteral("too large for a site file");
        break;
    }
    return QStringLiteral("cannot read the site file: ") + why;
}

// Gives the lines to print when a site file was not accepted. A file that could not be read makes
// one line, and one with faults makes a line for each, in the order found. If the variant holds a
// Site, the list is empty.
QStringList
siteFileRefusal(const QString& fileName,
                const std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>& read)
{
    if (const auto* unreadable = std::get_if<SiteFileUnreadable>(&read))
        return {fileName + QStringLiteral(": ") + siteFileUnreadable(*unreadable)};
    QStringList lines;
    if (const auto* faults = std::get_if<std::vector<SiteFault>>(&read))
        for (const SiteFault& f : *faults)
            lines << siteFaultAt(fileName, f);
    return lines;
}

// Explains a door or group named on the command line that cannot be used, with the nearest known
// name where there is one.
QString targetFault(const TargetFault& fault)
{
    const QString name = QString::fromStdString(fault.name);
    const QString nearest =
        fault.nearest.empty()
            ? QString()
            : QStringLiteral("; did you mean '%1'?").arg(QString::fromStdString(fault.nearest));
    switch (fault.kind) {
    case TargetFault::Kind::UnknownGroup:
        // A group's name arrives with one character in front that marks it as a group; mid(1)
        // drops it, so the quoted name is the group's alone.
        return QStringLiteral("the site has no group '%1'%2 ('vantrel-cli doors' lists them)")
            .arg(name.mid(1), nearest);
    case TargetFault::Kind::EmptyGroup:
        return QStringLiteral("the group '%1' has no door").arg(name.mid(1));
    case TargetFault::Kind::UnknownDoor:
        return QStringLiteral("the site has no door '%1'%2 ('vantrel-cli doors' lists them)")
            .arg(name, nearest);
    }
    return {};
}

QString moreReadersAtWork(int count)
{
    // Worded for two or more; a caller with a single reader left over should show that reader
    // instead.
    return QStringLiteral("%1 more readers at work").arg(count);
}

} // namespace vantrel::cli::texts
