/*
 * Puts settings, their faults and unanswered commands into English. A command key is resolved by
 * MeaningOfKey; settingName turns the result into words for people, and settingMember into the
 * place in a settings object. Texts about a key, such as keyAndName and writeProblem, build on
 * settingName. Errors from a settings file take another route: they carry the member's name, and
 * memberAt quotes it with its family or entry. The lists of accepted names and bit counts are read
 * from the core tables, so they change with those tables.
 */
#include "texts/settings_texts.h"

#include "texts/text_pieces.h"

#include "core/cfg_file.h"
#include "core/format_table.h"
#include "core/reader_settings.h"
#include "core/setting_keys.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::texts {

using pieces::latin1;
using pieces::milliseconds;

namespace {

std::string inQuotes(std::string_view member)
{
    return "\"" + std::string(member) + "\"";
}

// A member of a settings file, with its entry and the entry's family where it has one:
// "\"formats\" entry 2 (Mifare)", or "\"formats\" member \"mifare\"" where the file named
// the family.
QString memberAt(const SettingsFileError& error)
{
    // A family name takes precedence over an entry number when both are set, and a negative entry
    // means there is none. Any other entry is used as an index, so it must lie within
    // kFamilyCaptions.
    std::string what = inQuotes(error.member);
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
    // The separator is written before each count but the first, and before the last it is " or ":
    // three counts read "a, b or c", a single one stands alone.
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
    QStringList names;
    for (const std::string_view name : kFamilyNames)
        names << QString::fromStdString(inQuotes(name));
    return names.join(QStringLiteral(", "));
}

QString knownMembers()
{
    QStringList members;
    for (const std::string_view member : kSettingsFileMembers)
        members << QString::fromStdString(inQuotes(member));
    return members.join(QStringLiteral(", "));
}

} // namespace

std::string settingName(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    // The family is used as an index into kFamilyCaptions for formats and arguments only; the
    // other kinds have fixed words.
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
        break;
    }
    // A key without a known meaning is shown as itself, so callers always have a name to print for
    // a key that isn't empty.
    return std::string(key);
}

std::string settingMember(std::string_view key)
{
    using Kind = SettingKeyMeaning::Kind;
    const SettingKeyMeaning meaning = MeaningOfKey(key);
    switch (meaning.kind) {
    case Kind::Format:
        // The family number is printed without adding one, the same way memberAt prints an entry,
        // so both texts point to the same place in the list.
        return inQuotes(kCfgFormatsMember) + " entry " + std::to_string(meaning.family);
    case Kind::Arguments:
        return inQuotes(kCfgArgumentsMember) + " entry " + std::to_string(meaning.family);
    case Kind::NoCard:
        return inQuotes(kCfgNoCardMember);
    case Kind::ByteOrder:
        return inQuotes(kJsonByteOrder);
    // Settings without a member name here, the Wiegand type among them, fall back to the command
    // key.
    default:
        return std::string(key);
    }
}

QString keyAndName(std::string_view key)
{
    return latin1(key) + QStringLiteral(" (") + QString::fromStdString(settingName(key)) +
           QLatin1Char(')');
}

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
    // TooLong leaves the switch for the length sentence below. A new kind without a case of its
    // own would end there too, and be described by its bytes and limit.
    case WriteProblem::Kind::TooLong:
        break;
    }
    return key + QStringLiteral(": %1 is %2 bytes long; the reader takes at most %3")
                     .arg(name)
                     .arg(problem.bytes)
                     .arg(problem.limit);
}

QString controlCharacterGiven(std::string_view key, char c, bool namedBySetting)
{
    // The escape is expected to begin with a backslash, which mid(1) drops below: for \r the
    // advice reads "write \r as the characters backslash and r".
    const QString escape = latin1(ControlByteEscape(c));
    // When the setting isn't named, the text begins with a space and the verb, so the caller has
    // to put the name of what was given in front of it.
    const QString setting =
        namedBySetting ? QString::fromStdString(settingName(key) + " (" + settingMember(key) + ")")
                       : QString();
    // The arg call belongs to the literal alone and is worked out before the +, so the setting's
    // name is never searched for places to fill.
    return setting +
           QStringLiteral(" holds a control character (%1) that no reader command may carry; "
                          "write %2 as the characters backslash and %3")
               .arg(latin1(ControlByteName(c)), escape, escape.mid(1));
}

QStringList cardLines(const std::vector<SettingDifference>& differences, CardLineForm form)
{
    QStringList lines;
    // Families already printed. A format and an arguments difference of one family describe the
    // same card line, so the first that has card lines supplies the text and later ones are passed
    // over.
    std::vector<int> shown;
    for (const SettingDifference& d : differences) {
        if (!d.hasCardLines || std::find(shown.begin(), shown.end(), d.family) != shown.end())
            continue;
        shown.push_back(d.family);
        // The caption is a view with its own length, so the size is handed on below and no closing
        // null is relied on.
        const auto caption = kFamilyCaptions[std::size_t(d.family)];
        // The card texts go in with one arg call, so a percent sign in what a reader holds is
        // printed as it is.
        lines << QStringLiteral("    %1 card line: %2%3%4")
                     .arg(QString::fromLatin1(caption.data(), qsizetype(caption.size())),
                          QString::fromStdString(d.heldCardLine),
                          form == CardLineForm::HereOnFile ? QStringLiteral(" here, ")
                                                           : QStringLiteral(" -> "),
                          QString::fromStdString(d.wantedCardLine));
        if (form == CardLineForm::HereOnFile)
            lines.last() += QStringLiteral(" on file");
        // The family's line is the door's own when its format or its arguments are.
        const bool own = std::any_of(differences.begin(), differences.end(), [&d](const auto& e) {
            return e.family == d.family && e.doorsOwn;
        });
        if (own)
            lines.last() += doorsOwnMark(true);
    }
    return lines;
}

QString doorsOwnMark(bool doorsOwn)
{
    return doorsOwn ? QStringLiteral(" (this door's own)") : QString();
}

QString settingsFileError(const SettingsFileError& error)
{
    using Kind = SettingsFileError::Kind;
    // This is worked out for every kind, even those whose text names no member, so the entry must
    // be negative or a valid index in each error passed in.
    const QString member = memberAt(error);
    switch (error.kind) {
    case Kind::TooLarge:
        return QStringLiteral("too large for a settings file");
    case Kind::NotJsonObject:
        return QStringLiteral("not a JSON object of settings");
    case Kind::NotJson:
        // The parser's detail is filled in last, so nothing in it can be mistaken for a place to
        // fill.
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
    case Kind::TooLong:
        return member + QStringLiteral(" is %1 bytes long; the reader takes at most %2")
                            .arg(error.bytes)
                            .arg(error.limit);
    case Kind::NotWiegandBits:
        return member + QStringLiteral(" must be a Wiegand bit count: ") + wiegandChoices();
    case Kind::NotByteOrder:
        return member + QStringLiteral(" must be eight digits, \"_\" for a cleared position");
    case Kind::UnknownMember:
        return QStringLiteral("unknown member ") + member +
               QStringLiteral("; the known members are ") + knownMembers();
    // The member and the family are quoted separately here, because memberAt would run them
    // together as a member's place, and this sentence needs the words "names no card family"
    // between them.
    case Kind::UnknownFamily:
        return QString::fromStdString(inQuotes(error.member) + " names no card family " +
                                      inQuotes(error.family)) +
               QStringLiteral("; the families are ") + familyNames();
    case Kind::NotUtf8: {
        // A byte needs four characters and the closing null, which fit in eight: the value 228 is
        // written 0xE4.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(error.byte));
        return QStringLiteral("byte offset %1 (%2) is not UTF-8; a settings object is UTF-8 (only "
                              "a CFG file may "
                              "be in the code page)")
            .arg(error.offset)
            .arg(QLatin1String(hex));
    }
    }
    return {};
}

QString noReplyWithin(std::chrono::milliseconds timeout)
{
    return QStringLiteral("no reply within ") + milliseconds(timeout);
}

QString readNotAnswered()
{
    // The command is built only to read its key and time-out, so the message follows any change to
    // either. Nothing is sent from here.
    const ConfigCommand readAll = ReadAllCommand();
    return QString::fromStdString(readAll.key) + QStringLiteral(": ") +
           noReplyWithin(readAll.timeout);
}

QString notAcknowledged(std::string_view key, std::chrono::milliseconds timeout)
{
    // The time-out comes from the caller, since the key alone does not tell how long that command
    // was waited for.
    return latin1(key) + QStringLiteral(": no acknowledgement within ") + milliseconds(timeout);
}

} // namespace vantrel::texts
