// The commands the guides show, held to the programs: every option a guide gives our
// programs is one the command's --help names, every script it runs is in the tree, and the
// blocks that need nothing but readers on serial ports run, as written, against simulated
// readers on pseudo-terminals.
//
// A command is a line of an ```sh block, or a line of a ```text block after "$ ".
#include "cli/support/cli_process.h"
#include "cli/support/guide_blocks.h"
#include "cli/support/readers.h"
#include "common/site_files_in_memory.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using vantrel::testing::GuideBlock;
using vantrel::testing::Readers;

namespace {

// One simple command of a line: the words of a program and its arguments, without the
// assignments before it and the redirections after.
struct Command
{
    QString place;
    QStringList words;
};

QStringList commandLines(const GuideBlock& block)
{
    QStringList lines;
    QString joined = block.text;
    joined.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    for (const QString& line : joined.split('\n', Qt::SkipEmptyParts)) {
        if (block.language == QStringLiteral("sh"))
            lines << line;
        else if (block.language == QStringLiteral("text") && line.startsWith(QStringLiteral("$ ")))
            lines << line.mid(2);
    }
    return lines;
}

// Words as the shell splits them, quotes taken off; "|", ";", "&&" and "||" end a command,
// a redirection takes its file with it, and "#" begins a comment.
std::vector<QStringList> simpleCommands(const QString& line)
{
    std::vector<QStringList> commands(1);
    QString word;
    bool inWord = false, skipNext = false;
    const auto endWord = [&] {
        if (!inWord)
            return;
        if (skipNext)
            skipNext = false;
        else if (commands.back().isEmpty() && word.contains('=') && !word.startsWith('-'))
            ; // an assignment before the program
        else
            commands.back() << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == '\'' || c == '"') {
            const qsizetype close = line.indexOf(c, i + 1);
            word += line.mid(i + 1, close - i - 1);
            inWord = true;
            i = close < 0 ? line.size() : close;
        } else if (c.isSpace()) {
            endWord();
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '|' || c == ';' || c == '&') {
            endWord();
            if (c == '&' && line.mid(i, 3) == QStringLiteral("&1")) // 2>&1
                continue;
            if (!commands.back().isEmpty())
                commands.emplace_back();
            if (i + 1 < line.size() && line[i + 1] == c)
                ++i;
        } else if (c == '>' || c == '<') {
            if (inWord && word != QStringLiteral("2"))
                endWord();
            word.clear();
            inWord = false;
            if (i + 1 < line.size() && line[i + 1] == '&') {
                i += 2; // >&2
                continue;
            }
            skipNext = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    if (commands.back().isEmpty())
        commands.pop_back();
    return commands;
}

std::vector<Command> guideCommands()
{
    std::vector<Command> commands;
    for (const GuideBlock& block : vantrel::testing::allGuideBlocks())
        for (const QString& line : commandLines(block))
            for (const QStringList& words : simpleCommands(line))
                commands.push_back({block.place(), words});
    return commands;
}

QString binaryDir()
{
    return qEnvironmentVariable("VANTREL_BINARY_DIR");
}

// Our programs by the names the guides call them, with where the build puts them.
QString programPath(const QString& name)
{
    static const std::map<QString, QString> programs = {
        {QStringLiteral("vantrel-cli"), QStringLiteral("/src/cli/vantrel-cli")},
        {QStringLiteral("vantrel-configurator"), QStringLiteral("/src/app/vantrel-configurator")},
        {QStringLiteral("vantrel-reader-sim"), QStringLiteral("/tools/reader-sim/reader-sim")},
        {QStringLiteral("reader-sim"), QStringLiteral("/tools/reader-sim/reader-sim")},
    };
    const auto it = programs.find(QFileInfo(name).fileName());
    return it == programs.end() ? QString() : binaryDir() + it->second;
}

// The --help of a program, or of one of vantrel-cli's commands.
vantrel::testing::CliRun helpOf(const QString& program, const QString& command)
{
    static std::map<QString, vantrel::testing::CliRun> seen;
    const QString key = program + ' ' + command;
    if (const auto it = seen.find(key); it != seen.end())
        return it->second;
    QProcess process;
    process.setProgram(program);
    process.setArguments(command.isEmpty() ? QStringList{"--help"}
                                           : QStringList{command, "--help"});
    process.start();
    return seen[key] = vantrel::testing::finishRun(process, vantrel::testing::kCliFinishMs);
}

const QRegularExpression kSerialPort(QStringLiteral("^/dev/ttyUSB(\\d+)$"));

// A block runs against simulated readers when every command in it is vantrel-cli reading,
// writing or flashing readers on serial ports, and nothing else.
bool runsOnSerialPorts(const GuideBlock& block)
{
    if (block.language != QStringLiteral("sh"))
        return false;
    bool any = false;
    for (const QString& line : commandLines(block))
        for (const QStringList& words : simpleCommands(line)) {
            if (words.front() != QStringLiteral("vantrel-cli") ||
                !QStringList{"read", "write", "flash"}.contains(words.value(1)) ||
                words.contains(QStringLiteral("--site")) ||
                !std::any_of(words.begin(), words.end(),
                             [](const QString& w) { return kSerialPort.match(w).hasMatch(); }))
                return false;
            any = true;
        }
    return any;
}

} // namespace

class GuideCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void optionsAreInTheHelp_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("words");
        int n = 0;
        for (const Command& command : guideCommands()) {
            const QString program = programPath(command.words.front());
            if (!program.isEmpty())
                QTest::newRow(qPrintable(command.place + '#' + QString::number(++n)))
                    << program << command.words;
        }
    }

    void optionsAreInTheHelp()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, words);
        const QString command =
            program.endsWith(QStringLiteral("/vantrel-cli")) ? words.value(1) : QString();
        const auto help = helpOf(program, command);
        QVERIFY2(help.exitCode == 0, qPrintable(words.join(' ') + '\n' + report(help)));
        const QString text = QString::fromUtf8(help.out);
        for (const QString& word : words) {
            if (!word.startsWith(QStringLiteral("--")))
                continue;
            const QString option = word.section('=', 0, 0);
            const QRegularExpression named(QRegularExpression::escape(option) +
                                           QStringLiteral("(?=[\\s<=,\\]]|$)"));
            QVERIFY2(text.contains(named),
                     qPrintable(option + " is not in the help of " + words.mid(0, 2).join(' ')));
        }
    }

    void scriptsAreInTheTree_data()
    {
        QTest::addColumn<QString>("script");
        int n = 0;
        for (const Command& command : guideCommands())
            if (command.words.front() == QStringLiteral("bash") && command.words.size() > 1)
                QTest::newRow(qPrintable(command.place + '#' + QString::number(++n)))
                    << command.words[1];
    }

    void scriptsAreInTheTree()
    {
        QFETCH(QString, script);
        QVERIFY2(QFileInfo(vantrel::testing::sourceDir() + '/' + script).isFile(),
                 qPrintable(script));
    }

    void blockRunsAgainstSimulatedReaders_data()
    {
        QTest::addColumn<QString>("block");
        for (const GuideBlock& block : vantrel::testing::allGuideBlocks())
            if (runsOnSerialPorts(block))
                QTest::newRow(qPrintable(block.place())) << block.text;
    }

    // /dev/ttyUSBn is the n-th simulated reader; a CFG or ROM file the block names is there
    // before it runs, and everything else it uses it makes itself.
    void blockRunsAgainstSimulatedReaders()
    {
        QFETCH(QString, block);
        Readers readers;
        QString script = block;
        static const QRegularExpression serialPort(QStringLiteral("/dev/ttyUSB(\\d+)"));
        int ports = 0;
        for (auto match = serialPort.globalMatch(block); match.hasNext();)
            ports = std::max(ports, match.next().captured(1).toInt() + 1);
        for (int i = 0; i < ports; ++i)
            readers.add();
        REQUIRE_READERS(readers);
        for (int i = ports - 1; i >= 0; --i)
            script.replace(QStringLiteral("/dev/ttyUSB") + QString::number(i),
                           Readers::path(*readers[std::size_t(i)]));

        QTemporaryDir dir;
        static const QRegularExpression namedFile(QStringLiteral("[\\w.-]+\\.(CFG|ROM)\\b"));
        for (auto match = namedFile.globalMatch(block); match.hasNext();) {
            const auto found = match.next();
            const QByteArray content =
                QByteArray::fromStdString(found.captured(1) == QStringLiteral("CFG")
                                              ? vantrel::encodeCfg(vantrel::CfgSettings{})
                                              : vantrel::testing::smallRom());
            QFile file(dir.filePath(found.captured(0)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }

        const auto run = vantrel::testing::runShell(script, dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(script + '\n' + report(run)));
    }

    // The site guide's bench: its fleet of simulated readers started as the guide starts it
    // (on ports of the system's choosing, which stand in for the guide's), its site file,
    // and its commands from the group's settings to the hand-over report, each exiting 0.
    void siteRunsAgainstAFleet()
    {
        std::vector<GuideBlock> blocks;
        for (const GuideBlock& block : vantrel::testing::guideBlocks("docs/sites.md"))
            if (block.section == QStringLiteral("Trying a site without readers"))
                blocks.push_back(block);
        static const QRegularExpression fleetLine(
            QStringLiteral("reader-sim --fleet (\\d+) --listen 127\\.0\\.0\\.1:(\\d+)"));
        QRegularExpressionMatch fleet;
        QString site, siteName, commands;
        for (const GuideBlock& block : blocks) {
            if (const auto found = fleetLine.match(block.text); found.hasMatch())
                fleet = found;
            else if (block.language == QStringLiteral("toml"))
                site = block.text,
                siteName = block.text.section('\n', 0, 0).mid(2).section(':', 0, 0);
            else if (block.language == QStringLiteral("sh"))
                commands += block.text;
        }
        QVERIFY2(fleet.hasMatch() && !site.isEmpty() && !commands.isEmpty(),
                 "the site guide's bench has its fleet, its site file and its commands");

        QProcess readers;
        readers.start(programPath(QStringLiteral("reader-sim")),
                      {"--fleet", fleet.captured(1), "--listen", "127.0.0.1:0", "--quiet"});
        const int count = fleet.captured(1).toInt();
        QStringList addresses;
        while (addresses.size() < count) {
            if (readers.canReadLine())
                addresses << QString::fromUtf8(readers.readLine()).trimmed();
            else
                QVERIFY2(readers.waitForReadyRead(30000), "the fleet printed no addresses");
        }
        const int firstPort = fleet.captured(2).toInt();
        for (int i = 0; i < count; ++i)
            site.replace(QStringLiteral("tcp://127.0.0.1:") + QString::number(firstPort + i),
                         addresses[i]);

        QTemporaryDir dir;
        QFile file(dir.filePath(siteName));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(site.toUtf8()) > 0);
        file.close();
        const auto run = vantrel::testing::runShell(commands, dir.path());
        readers.kill();
        readers.waitForFinished();
        QVERIFY2(run.exitCode == 0, qPrintable(commands + '\n' + report(run)));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("handover.html"))).size() > 0);
    }
};

QTEST_GUILESS_MAIN(GuideCommandsTest)
#include "guide_commands_test.moc"
