// vantrel-cli write: the same settings to every named reader at once. Each reader is read
// first, so that a setting given by no option and no file stays as that reader has it.
#include "cli/commands/commands.h"
#include "cli/options/family_values.h"
#include "cli/options/port_arguments.h"
#include "cli/options/settings_input.h"
#include "cli/options/site_option.h"
#include "cli/options/subcommand_parser.h"
#include "cli/output/job_result.h"
#include "cli/output/lines.h"
#include "cli/output/machine_output.h"
#include "cli/output/result_lines.h"
#include "cli/run/door_jobs.h"
#include "cli/run/interrupt_policy.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/reader_settings.h"

#include <optional>
#include <variant>

namespace vantrel::cli {

namespace {

// Turns one command line into a single SettingsPatch and applies it to every named port in its own
// job. The option readers each fill one part of a patch or hand back the text of a usage error;
// settingsToWrite lays that patch over the settings file's, and runWrite merges the result into
// what each reader holds. The refusals of options and settings come before the jobs start. The
// jobs share the constant patch, the interrupt policy and a vector with one slot per port, all
// locals of runWrite that must outlive them.
struct WriteOptions
{
    QCommandLineOption settingsFile{
        QStringLiteral("settings"),
        QStringLiteral("Settings as a JSON object (as 'read --json' prints it; any member may be "
                       "left out) or a CFG file; - reads standard input."),
        QStringLiteral("FILE")};
    QCommandLineOption wiegand{QStringLiteral("wiegand"),
                               QStringLiteral("Wiegand output: 26, 34, 37, 40, 42, 50 or 58 bits."),
                               QStringLiteral("BITS")};
    QCommandLineOption compat{QStringLiteral("compat"),
                              QStringLiteral("Compatibility mode: on or off."),
                              QStringLiteral("on|off")};
    QCommandLineOption byteOrder{QStringLiteral("byte-order"),
                                 QStringLiteral("Byte order: eight digits, such as 01234567."),
                                 QStringLiteral("DIGITS")};
    QCommandLineOption noCard{QStringLiteral("no-card"),
                              QStringLiteral("No-card text, escapes as typed (No Card\\r\\n)."),
                              QStringLiteral("TEXT")};
    QCommandLineOption format{
        QStringLiteral("format"),
        QStringLiteral(
            "The format string of one card family, escapes as typed (mifare=%08X\\r\\n); FAMILY is "
            "default, em_marine, mifare, hid or icode. Repeatable; the other families keep the "
            "reader's."),
        QStringLiteral("FAMILY=TEXT")};
    QCommandLineOption args{
        QStringLiteral("args"),
        QStringLiteral("The argument list of one card family (hid=b0 b1 b2 b3). Repeatable."),
        QStringLiteral("FAMILY=LIST")};
    QCommandLineOption verify{QStringLiteral("verify"),
                              QStringLiteral("Read every reader again after the store and name "
                                             "each setting that differs.")};
    QCommandLineOption jobs =
        doorsInFlightOption(QStringLiteral("readers"), QStringLiteral("Write to"));
};

// Each option given sets its member of `options`; the usage error that refuses it, if any.
std::optional<QString> readWiegand(const QString& value, SettingsPatch& options)
{
    // toInt returns 0 for text that is no integer, so the flag is tested before the number is
    // looked up: "26x" is refused here, while "27" parses and is refused by the lookup.
    bool number = false;
    const int bits = value.toInt(&number);
    if (!number || !WiegandIndexOf(bits))
        return QStringLiteral("--wiegand %1: the reader has no such Wiegand output "
                              "(26, 34, 37, 40, 42, 50 or 58 bits)")
            .arg(value);
    // The patch keeps the bit count itself, such as 34; the lookup above only decides whether it
    // is allowed.
    options.wiegandBits = bits;
    return std::nullopt;
}

std::optional<QString> readCompat(const QString& value, SettingsPatch& options)
{
    // The comparison is exact, so "ON", "true" and an empty value are refused as well.
    if (value != QLatin1String("on") && value != QLatin1String("off"))
        return QStringLiteral("--compat %1: say on or off").arg(value);
    // Only the two accepted words get this far, so one comparison yields both values: anything but
    // "on" is "off" and stores false.
    options.compatibility = value == QLatin1String("on");
    return std::nullopt;
}

std::optional<QString> readByteOrder(const QString& value, SettingsPatch& options)
{
    if (!IsByteOrder(value.toStdString()))
        return QStringLiteral("--byte-order %1: give eight digits, such as 01234567").arg(value);
    options.byteOrder = value.toStdString();
    return std::nullopt;
}

std::optional<QString> readNoCard(const QString& value, SettingsPatch& options)
{
    bool lossless = true;
    // The conversion comes before the length check because the limit counts bytes in the reader's
    // code page, which need not equal the number of characters typed.
    std::string bytes = toAnsi(value.toStdU16String(), &lossless);
    if (!lossless)
        return QStringLiteral("--no-card: the text holds characters the reader's code page "
                              "cannot hold");
    if (bytes.size() > kMaxConfigValueBytes)
        return QStringLiteral("--no-card: the text is %1 bytes long; the reader takes at most %2")
            .arg(bytes.size())
            .arg(kMaxConfigValueBytes);
    // Stored before the last check because controlByteRefusal looks at the patch, not at a string.
    // When it refuses, the patch already holds the text, which does no harm: settingOptions then
    // returns the refusal and drops the patch.
    options.noCard = std::move(bytes);
    return controlByteRefusal(options, QStringLiteral("--no-card: the text"), false);
}

// The settings the options ask for, or the usage error that refuses them.
std::variant<SettingsPatch, QString> settingOptions(const QCommandLineParser& p,
                                                    const WriteOptions& o)
{
    using Reader = std::optional<QString> (*)(const QString&, SettingsPatch&);
    // Table order decides which error is shown when several values are bad: with "--wiegand 5
    // --compat maybe" only --wiegand is reported. An option that takes one value is added by
    // writing its reader function and a row here.
    const std::pair<const QCommandLineOption*, Reader> readers[] = {{&o.wiegand, readWiegand},
                                                                    {&o.compat, readCompat},
                                                                    {&o.byteOrder, readByteOrder},
                                                                    {&o.noCard, readNoCard}};
    SettingsPatch options;
    for (const auto& [option, read] : readers)
        if (p.isSet(*option))
            if (auto refusal = read(p.value(*option), options))
                return std::move(*refusal);
    // values() gives every occurrence in the order typed, and all of them go into the same patch,
    // so several families can be set in one command.
    for (const QString& given : p.values(o.format))
        if (auto refusal =
                readFamilyValue(given, QStringLiteral("--format"), FamilyValue::Format, options))
            return std::move(*refusal);
    for (const QString& given : p.values(o.args))
        if (auto refusal =
                readFamilyValue(given, QStringLiteral("--args"), FamilyValue::Arguments, options))
            return std::move(*refusal);
    // An empty patch is a valid result here; whether there is anything to write is judged only
    // after the file's settings are joined in.
    return options;
}

// The file's settings with the options given beside it winning over them.
std::variant<SettingsPatch, QString> settingsToWrite(const QCommandLineParser& p,
                                                     const WriteOptions& o)
{
    SettingsPatch patch;
    if (p.isSet(o.settingsFile)) {
        auto read = readSettingsInput(p.value(o.settingsFile));
        if (auto* refusal = std::get_if<QString>(&read))
            return std::move(*refusal);
        patch = std::get<SettingsPatch>(std::move(read));
    }
    auto options = settingOptions(p, o);
    if (auto* refusal = std::get_if<QString>(&options))
        return std::move(*refusal);
    // The direction matters: the file's patch is the base and the options override it. With 26
    // bits in the file and --wiegand 34, the patch asks for 34 and the file's other settings
    // remain.
    patch.overrideWith(std::get<SettingsPatch>(options));
    // Tested on the merged patch, so a file without settings is accepted as long as an option
    // supplies one.
    if (patch.empty())
        return p.isSet(o.settingsFile)
                   ? p.value(o.settingsFile) +
                         QStringLiteral(": nothing to write: the file gives no setting")
                   : QStringLiteral(
                         "nothing to write: give --settings FILE or a setting "
                         "(--wiegand, --compat, --byte-order, --no-card, --format, --args)");
    return patch;
}

// The lambdas capture nothing, so these connections need no context object and last as long as the
// policy does.
void sayInterrupts(InterruptPolicy& policy)
{
    QObject::connect(&policy, &InterruptPolicy::finishing, [](int begun) {
        if (begun == 0) {
            printLine(stderr, QStringLiteral("interrupted: no write had begun, none will"));
            return;
        }
        // With begun = 1 this reads "finishing 1 write; Ctrl-C again stops it and leaves that
        // reader partly written and not stored"; with 3 it speaks of "3 writes", "them" and "those
        // readers".
        printLine(
            stderr,
            QStringLiteral("finishing %1; Ctrl-C again stops %2 and leaves %3 partly written "
                           "and not stored")
                .arg(begun == 1 ? QStringLiteral("1 write")
                                : QStringLiteral("%1 writes").arg(begun),
                     begun == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                     begun == 1 ? QStringLiteral("that reader") : QStringLiteral("those readers")));
    });
    QObject::connect(&policy, &InterruptPolicy::stopping,
                     [] { printLine(stderr, QStringLiteral("stopping every write now")); });
}

} // namespace

int runWrite(const QStringList& arguments)
{
    SubcommandParser sub(
        QStringLiteral("write"),
        QStringLiteral(
            "Writes settings to the reader on every PORT at once and makes each reader "
            "store them. Every reader is read first: a setting given by no option and no "
            "file stays as that reader has it. One result line per port, in the order "
            "the ports were named."));
    QCommandLineParser& p = sub.parser();
    sub.acceptTlsOptions();
    const WriteOptions o;
    p.addOptions({o.settingsFile, o.wiegand, o.compat, o.byteOrder, o.noCard, o.format, o.args,
                  o.verify, o.jobs});
    MachineOutput machine(QStringLiteral("write"));
    machine.addOptions(p);
    SiteOption siteOption;
    siteOption.addTo(p);
    siteOption.addExcludeTo(p);
    addPortArguments(p, PortCount::AsManyAsNeeded);
    int exitCode = 0;
    // A false return means the run is over, with the code to return already in exitCode.
    if (!sub.parse(arguments, &exitCode))
        return exitCode;
    // Has to run before ports(), labels() and doors() are asked, since it works out the ports from
    // the positional arguments and the site options.
    if (const auto failed = siteOption.loadPorts(sub, p.positionalArguments()))
        return *failed;
    const QStringList ports = siteOption.ports();
    if (const auto problem = portArgumentsProblem(ports, QStringLiteral("--settings")))
        return sub.usageError(*problem);
    auto made = settingsToWrite(p, o);
    if (const auto* refusal = std::get_if<QString>(&made))
        return sub.usageError(*refusal);
    // Constant from here on, because every job reads this one patch by reference.
    const SettingsPatch patch = std::get<SettingsPatch>(std::move(made));
    const bool verifying = p.isSet(o.verify);
    const auto inFlight = doorsInFlight(p, o.jobs);
    if (const auto* refusal = std::get_if<QString>(&inFlight))
        return sub.usageError(*refusal);
    const int jobsInFlight = std::get<int>(inFlight);
    // Started after the other option checks, so that a refused option or setting returns before
    // it; it can still refuse its own options.
    if (const auto refusal = machine.start(p))
        return sub.usageError(*refusal);

    machine.nameDoors(ports, siteOption.doors());
    ResultLines lines(siteOption.labels(), machine.json());
    // A closed pipe or a hang-up never leaves a reader half written; the first Ctrl-C lets
    // every begun write end, the second stops them.
    InterruptPolicy policy(int(ports.size()));
    // Connected before the first job starts, so that no interrupt during the writes goes
    // unannounced.
    sayInterrupts(policy);
    // One reader: read what it holds, write the settings over it and store them, and with
    // --verify read it back. What the policy said as each ended is the front end's fact.
    std::vector<InterruptAtEnd> interruptAtEnd(std::size_t(ports.size()));
    // A coroutine lambda reaches its captures through the closure object, also after it has been
    // suspended. Keep this a named local that lives until runDoorJobs returns; the captured locals
    // must live that long too.
    const DoorJob job = [&patch, &policy, verifying,
                         &interruptAtEnd](TransportExchange& link,
                                          int index) -> QCoro::Task<jobs::ReaderJobOutcome> {
        // Lives in the coroutine's frame, so the plan's callbacks may refer to it until
        // runReaderJob has been awaited.
        PortUnderPolicy work(&policy, index, stopDoorLater(link));
        jobs::ReaderJob plan;
        plan.writeFor = [&patch](const ReaderSettings& held) {
            // Settings absent from the patch come from what this reader holds: if it has 26 bits
            // and compatibility on, a patch with only 34 bits writes 34 and leaves compatibility
            // on.
            return jobs::WriteChoice{patch.appliedTo(held), std::nullopt};
        };
        plan.mayBegin = [&work] { return work.tryBegin(); };
        plan.readBack = verifying;
        // Once interrupted, the read-back is given up even with --verify, since it would only
        // delay the end.
        plan.mayReadBack = [&work] { return !work.interrupted(); };
        jobs::ReaderJobOutcome outcome = co_await jobs::runReaderJob(link, std::move(plan));
        // Recorded before the outcome is returned, because the result callback below reads this
        // slot. Each job writes only its own slot; one that never gets here leaves the slot
        // value-initialised.
        interruptAtEnd[std::size_t(index)] = {work.interrupted(), work.stopped()};
        co_return outcome;
    };
    // The index is the port's position in the list, and it ties together the slot, the result line
    // and the port name whichever job ends first.
    runDoorJobs(ports, jobsInFlight, job, [&](int index, const DoorEnd& end) {
        const PortResult result = writePortResult(end, interruptAtEnd[std::size_t(index)]);
        lines.add(index, result);
        machine.add(ports[index], result);
    });
    // If the machine output could not be written, the run counts as failed even when every port
    // succeeded.
    return machine.reportWritten() ? lines.exitCode() : kExitPortFailed;
}

} // namespace vantrel::cli
