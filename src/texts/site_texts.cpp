/*
 * Turns the structured faults of a site (a refused file, a bad target name, a held lock) into
 * English lines. The path for a whole file starts at siteFileRefusal, which gives one line for a
 * file that could not be read, or one for each fault through siteFaultAt. That puts the place in
 * front of what siteFault says and escapes the finished line. siteFault chooses its words by kind,
 * and for credentials, records and includes it calls helpers that switch on a second enum of the
 * same fault. Nothing here keeps state between calls, but which fields of a fault are read, and
 * what they mean, depends on its kind.
 */
#include "texts/site_texts.h"

#include "texts/firmware_texts.h"
#include "texts/port_texts.h"
#include "texts/rollout_texts.h"
#include "texts/settings_texts.h"
#include "texts/terminal_escaping.h"
#include "texts/text_pieces.h"

#include "core/reader_settings.h"

namespace vantrel::texts {

using pieces::latin1;

namespace {

// Adds the quotes and changes nothing inside them; control characters in the text are still there
// until siteFaultAt escapes the whole line.
QString quotedUtf8(const std::string& utf8)
{
    return QLatin1Char('"') + QString::fromStdString(utf8) + QLatin1Char('"');
}

QString inTable(const SiteFault& f)
{
    // An empty name stands for a member outside any named table: "lobby" gives in "lobby", an
    // empty name gives "at the top of the file".
    return f.name.empty() ? QStringLiteral("at the top of the file")
                          : QStringLiteral("in ") + quotedUtf8(f.name);
}

QString nearestText(const std::string& nearest)
{
    // The leading space belongs to this piece, so callers set its placeholder straight after the
    // last word and the sentence closes up when there is no suggestion.
    return nearest.empty() ? QString()
                           : QStringLiteral(" (did you mean %1?)").arg(quotedUtf8(nearest));
}

// A server's credentials file that cannot be used, in the words --cert and --key get.
QString siteCredentials(const SiteFault& f)
{
    using C = SiteFault::Credentials;
    using Kind = TlsCredentialsFailure::Kind;
    // All fields are filled before the switch, which then adds only the kind. For this fault
    // `other` carries the passphrase file; under CredentialsHalf the same field names a member.
    TlsCredentialsFailure failure;
    failure.file = QString::fromStdString(f.path);
    failure.systemText = QString::fromStdString(f.detail);
    failure.mode = f.mode;
    failure.passphraseFile = QString::fromStdString(f.other);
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
        // Returns its own sentence instead of going on to tlsCredentialsFailure, because the words
        // refer to the site file's "cert" member.
        return QStringLiteral("%1 is not the private key of the client certificate named by "
                              "\"cert\"")
            .arg(failure.file);
    case C::WrongPassphrase:
        failure.kind = Kind::WrongPassphrase;
        break;
    case C::PassphraseFileUnreadable:
        failure.kind = Kind::PassphraseFileUnreadable;
        break;
    case C::PassphraseFileReadableByOthers:
        failure.kind = Kind::PassphraseFileReadableByOthers;
        break;
    case C::PassphraseNotTyped:
        failure.kind = Kind::PassphraseNotTyped;
        break;
    }
    return tlsCredentialsFailure(failure);
}

// What follows "the site's record FILE ".
QString recordRefusal(const SiteFault& f)
{
    using R = SiteFault::Record;
    // Each text starts with a verb, since siteFault has already written the record's path and a
    // space. There is no default label, so a compiler that checks enum switches can point out a
    // new value without words.
    switch (f.record) {
    case R::None:
        break;
    case R::IsTheSiteFile:
        return QStringLiteral("is the site file itself; a record is a file of its own");
    // `detail` changes its meaning with the case: here it is the included file, under NoFolder the
    // missing folder, under Unreadable the reason.
    case R::IsAnIncludedFile:
        return QStringLiteral("is the included site file %1; a record is a file of its own")
            .arg(QString::fromStdString(f.detail));
    case R::IsANamedFile:
        // The file is identified by who names it, not by its path: member "cert" and name "gate"
        // read as the file that "cert" of "gate" names.
        return QStringLiteral("is the file that %1 of %2 names; a record is a file of its own")
            .arg(quotedUtf8(f.member), quotedUtf8(f.name));
    case R::IsALink:
        return QStringLiteral("is a symbolic link; name the file itself (a record is never "
                              "written through a link)");
    case R::IsAFolder:
        return QStringLiteral("is a folder; name a file in it");
    case R::IsAFifo:
        return QStringLiteral("is a FIFO, not a regular file");
    case R::IsADevice:
        return QStringLiteral("is a device, not a regular file");
    case R::IsNotAFile:
        return QStringLiteral("is not a regular file");
    case R::HoldsOtherText:
        return QStringLiteral("holds something else (its first line is no record line); a "
                              "record is only appended to when it is empty, new or a record");
    case R::NoFolder:
        return QStringLiteral("cannot be made: its folder %1 does not exist")
            .arg(QString::fromStdString(f.detail));
    case R::Unreadable:
        return QStringLiteral("cannot be read: ") + QString::fromStdString(f.detail);
    }
    return {};
}

// Why an entry of "include" is refused.
QString includeRefusal(const SiteFault& f)
{
    using I = SiteFault::Include;
    const QString path = QString::fromStdString(f.path);
    switch (f.include) {
    case I::None:
        break;
    case I::NoMatch:
        // `detail` is quoted as the entry of "include", and the path follows in brackets.
        return QStringLiteral("%1 of \"include\" matches no file (%2)")
            .arg(quotedUtf8(f.detail), path);
    case I::Loop: {
        // The files are joined in the order given and nothing is added: a, b, a reads "a includes
        // b includes a". The loop is seen to close only when the chain ends with the file it began
        // with.
        QStringList chain;
        for (const std::string& file : f.chain)
            chain << QString::fromStdString(file);
        return QStringLiteral("a loop of includes: ") + chain.join(QStringLiteral(" includes "));
    }
    case I::TooManyFiles:
        return QStringLiteral("%1: a site is read from at most %2 files, the site file and "
                              "those it includes")
            .arg(path)
            .arg(kMaxSiteFiles);
    case I::TooDeep:
        return QStringLiteral("%1: includes nested deeper than %2 files")
            .arg(path)
            .arg(kSiteIncludeDepthLimit);
    case I::TooLarge:
        return path + QStringLiteral(": too large for a site file");
    case I::SiteTooLarge:
        // The division is a whole-number one, so a limit that is no multiple of 1 MiB is shown
        // rounded down: 9000000 bytes would read as 8 MiB.
        return QStringLiteral("%1: the site's files together would be larger than %2 MiB")
            .arg(path)
            .arg(kMaxSiteBytes / (std::size_t{1024} * 1024));
    }
    return {};
}

// What gives the settings at fault: a group's settings file, or a door's own "set".
QString settingsSource(const SiteFault& f)
{
    // An empty path is the sign that the settings come from the door itself, and only then is the
    // name read. SettingsEmpty in siteFault makes the same test, so the two must agree.
    return f.path.empty() ? QStringLiteral("door %1, \"set\"").arg(quotedUtf8(f.name))
                          : QString::fromStdString(f.path);
}

QString placeText(const QString& siteFile, const SourcePlace& where)
{
    return QStringLiteral("%1:%2:%3")
        .arg(where.file.empty() ? siteFile : QString::fromStdString(where.file))
        .arg(where.line)
        .arg(where.column);
}

QString singular(const std::string& section)
{
    // Cuts the last character, so "doors" becomes "door"; this fits only section names whose
    // plural is a plain added s. For an empty section the length wraps round to npos and the
    // result is empty.
    return QString::fromStdString(section.substr(0, section.size() - 1));
}

} // namespace

// The result still holds control characters from the quoted texts, as the escaping is done in
// siteFaultAt.
QString siteFault(const SiteFault& f, const QString& siteFile)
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
        // One arg call with several texts fills the places in a single pass, so a "%2" inside a
        // member's name is not taken for a place.
        return QStringLiteral("unknown member %1 %2%3")
            .arg(quotedUtf8(f.member), inTable(f), nearestText(f.nearest));
    case K::MissingMember:
        return QStringLiteral("%1 needs the member %2")
            .arg(f.name.empty() ? QStringLiteral("the site") : quotedUtf8(f.name),
                 quotedUtf8(f.member));
    case K::WrongType:
        // The article is part of the sentence, so `expected` is read as a bare noun, as in must be
        // a string.
        return QStringLiteral("%1 %2 must be a %3")
            .arg(quotedUtf8(f.member), inTable(f), q(f.expected));
    case K::BadName:
        // Here `member` is the table that holds the name, not a member: "front door" in doors
        // gives "front door": a name in [doors] and so on.
        return QStringLiteral("%1: a name in [%2] holds letters, digits, - and _ only")
            .arg(quotedUtf8(f.name), q(f.member));
    case K::UnknownGroup:
        return QStringLiteral("door %1 names the group %2, which the site does not have%3")
            .arg(quotedUtf8(f.name), quotedUtf8(f.other), nearestText(f.nearest));
    case K::UnknownServer:
        return QStringLiteral("door %1 names the server %2, which [servers] does not have%3")
            .arg(quotedUtf8(f.name), quotedUtf8(f.other), nearestText(f.nearest));
    case K::PortTakenTwice:
        // `other` is the door printed first and `name` the second; `detail` is the port they
        // share.
        return QStringLiteral("doors %1 and %2 are on one port (%3)")
            .arg(quotedUtf8(f.other), quotedUtf8(f.name), q(f.detail));
    case K::BadPort:
        // With a portProblem set, the text was understood as far as a network name and that
        // problem is explained; without one the text is refused as no port at all. The test must
        // come before the dereference.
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
        return settingsSource(f) + QStringLiteral(": ") + settingsFileError(f.settingsError);
    case K::SettingsControl: {
        // The escape is shown whole and then without its backslash: an escape \n is written as the
        // characters backslash and n. substr(1) throws on an empty view, so the escape needs at
        // least one character.
        const std::string_view escape = ControlByteEscape(f.control);
        return QStringLiteral("%1: %2 holds a control character (%3) that no reader command may "
                              "carry; write %4 "
                              "as the characters backslash and %5")
            .arg(settingsSource(f), q(settingName(f.key)), latin1(ControlByteName(f.control)),
                 latin1(escape), latin1(escape.substr(1)));
    }
    case K::SettingsEmpty:
        // A door's source already ends in "set", so the longer wording is kept for a settings
        // file.
        return settingsSource(f) + (f.path.empty()
                                        ? QStringLiteral(": gives no setting")
                                        : QStringLiteral(": the settings file gives no setting"));
    case K::RomRefused:
        return q(f.path) + QStringLiteral(": ") + romProblem(f.romProblem);
    case K::BadPin:
        return QStringLiteral("server %1: \"pin\" is sha256: and the certificate's 64 hexadecimal "
                              "digits, a colon allowed between two (as openssl prints them)")
            .arg(quotedUtf8(f.name));
    case K::CredentialsHalf:
        return QStringLiteral(
                   "server %1 gives %2 without %3: a client certificate and its key go together")
            .arg(quotedUtf8(f.name), quotedUtf8(f.member), quotedUtf8(f.other));
    case K::CredentialsRefused:
        return QStringLiteral("server %1: ").arg(quotedUtf8(f.name)) + siteCredentials(f);
    case K::RecordRefused:
        return QStringLiteral("the site's record %1 ").arg(q(f.path)) + recordRefusal(f);
    case K::IncludeRefused:
        return includeRefusal(f);
    case K::NameTakenTwice:
        // With member "doors", name "lobby" and a place at 8:1 this reads: door "lobby" is named
        // twice: it is also at site.toml:8:1. siteFile is empty by default, and "the site file"
        // then stands in its place unless the other place has a file of its own.
        return QStringLiteral("%1 %2 is named twice: it is also at %3")
            .arg(singular(f.member), quotedUtf8(f.name),
                 placeText(siteFile.isEmpty() ? QStringLiteral("the site file") : siteFile,
                           f.otherWhere));
    case K::TopFileOnly:
        return QStringLiteral("%1 is the site file's own, never an included file's")
            .arg(quotedUtf8(f.member));
    case K::ApplyValueRefused:
        // Only "batch" selects the wording for batch sizes; any other member gets that of the
        // failure limit.
        return q(f.member) + QStringLiteral(": ") +
               doorShareFault(f.doorShare, f.member == "batch" ? DoorShareUse::BatchSizes
                                                               : DoorShareUse::FailureLimit);
    }
    // Every case above returns, so this is reached only by a value that is not listed.
    return {};
}

// Escaping comes last and covers the file name and place as well. A line break in the parser's
// text becomes \x0a, which keeps each fault on one line.
QString siteFaultAt(const QString& fileName, const SiteFault& fault)
{
    // The file's own text (names, hosts, the parser's quote of it) may hold anything.
    return escapedForTerminal(placeText(fileName, fault.where) + QStringLiteral(": ") +
                              siteFault(fault, fileName));
}

QString exclusionWithoutSite()
{
    return QStringLiteral("--exclude and !NAME leave out doors of a site: give --site FILE (or "
                          "VANTREL_SITE)");
}

QString recordUnreadable(const QString& record, const QString& why)
{
    // Both texts go into one arg call, so a percent sign in the record's path cannot be mistaken
    // for the second place.
    return QStringLiteral("@failed: cannot read the site's record %1: %2").arg(record, why);
}

QString siteFileUnreadable(const SiteFileUnreadable& unreadable)
{
    QString why;
    // systemText is read only when the file cannot be opened; the other kinds have fixed words.
    switch (unreadable.kind) {
    case SiteFileUnreadable::Kind::CannotOpen:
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

QStringList
siteFileRefusal(const QString& fileName,
                const std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>& read)
{
    // A Site matches neither test and gives an empty list. So does an empty vector of faults, so
    // an empty result does not by itself prove that a Site was read.
    if (const auto* unreadable = std::get_if<SiteFileUnreadable>(&read))
        return {fileName + QStringLiteral(": ") + siteFileUnreadable(*unreadable)};
    QStringList lines;
    if (const auto* faults = std::get_if<std::vector<SiteFault>>(&read))
        for (const SiteFault& f : *faults)
            lines << siteFaultAt(fileName, f);
    return lines;
}

QString targetFault(const TargetFault& fault)
{
    // For the two group faults the name comes with a one-character prefix, which mid(1) drops
    // before quoting; names and patterns of doors are shown whole, and so is the nearest name.
    const QString name = QString::fromStdString(fault.name);
    // Built with its own semicolon, or left empty, so that it can follow the quoted name directly.
    const QString nearest =
        fault.nearest.empty()
            ? QString()
            : QStringLiteral("; did you mean '%1'?").arg(QString::fromStdString(fault.nearest));
    switch (fault.kind) {
    case TargetFault::Kind::UnknownGroup:
        return QStringLiteral("the site has no group '%1'%2 ('vantrel-cli doors' lists them)")
            .arg(name.mid(1), nearest);
    case TargetFault::Kind::EmptyGroup:
        return QStringLiteral("the group '%1' has no door").arg(name.mid(1));
    case TargetFault::Kind::UnknownDoor:
        return QStringLiteral("the site has no door '%1'%2 ('vantrel-cli doors' lists them)")
            .arg(name, nearest);
    case TargetFault::Kind::NoMatch:
        return QStringLiteral("no door of the site matches '%1'%2 ('vantrel-cli doors' lists "
                              "them)")
            .arg(name, nearest);
    case TargetFault::Kind::NoFailedDoor:
        return QStringLiteral("@failed: no door's latest apply in the site's record failed or "
                              "was interrupted");
    case TargetFault::Kind::AllExcluded:
        return QStringLiteral("every door named is excluded too; nothing to do");
    }
    return {};
}

QString siteLockRefusal(const SiteLockRefusal& refusal)
{
    switch (refusal.kind) {
    case SiteLockRefusal::Kind::HeldByAnother: {
        // A pid of 0 selects the wording without a holder: the lock file's path is shown, and
        // user, host and since are not read. Otherwise the pid is made a string so that all four
        // texts fit one arg call.
        const SiteLockHolder& h = refusal.holder;
        if (h.pid == 0)
            return QStringLiteral("another apply on this site is running (%1 is locked)")
                .arg(refusal.path);
        // The lock file is anybody's to write: what it says is shown, never obeyed.
        return QStringLiteral("another apply on this site is running (pid %1, user %2, host %3, "
                              "since %4)")
            .arg(QString::number(h.pid), escapedForTerminal(h.user), escapedForTerminal(h.host),
                 escapedForTerminal(h.since));
    }
    case SiteLockRefusal::Kind::CannotMake:
        return QStringLiteral("%1: cannot lock the site's record: %2")
            .arg(refusal.path, refusal.systemText);
    case SiteLockRefusal::Kind::NotALockFile:
        return QStringLiteral("%1: cannot lock the site's record: the name is taken by a file "
                              "that is no lock file; move it away")
            .arg(refusal.path);
    }
    return {};
}

} // namespace vantrel::texts
