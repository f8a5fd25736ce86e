// The site guide's site over several files and its ways of choosing doors, read as written:
// each TOML block is a file of the site (named by its first comment), the site they make is
// read, and each command line's door names are taken by that site.
#include "common/site_files_in_memory.h"
#include "core/site.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <map>

using namespace vantrel;

namespace {

// The section read runs from the first heading up to the next place the second one occurs. Both
// are searched for as exact text, so a heading reworded in docs/sites.md must be changed here too.
constexpr auto kFirstExample = "## Includes: a site over several files";
constexpr auto kAfterExamples = "## The passphrase of a key";

struct Examples
{
    std::map<std::string, std::string> files; // by path in the site's folder
    // One entry for each non-empty line of the sh blocks, in the guide's order; the test pairs
    // them by index with its expected doors.
    QStringList commands;
};

Examples guideExamples()
{
    QFile guide(qEnvironmentVariable("VANTREL_SOURCE_DIR") + "/docs/sites.md");
    // Empty examples fail the test's count of three files, so a guide that cannot be opened shows
    // as a failure, not as a skipped test.
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(guide.readAll());
    const qsizetype from = text.indexOf(kFirstExample);
    const QString section = text.mid(from, text.indexOf(kAfterExamples, from) - from);
    Examples examples;
    // The lazy body ends at the nearest closing fence. A greedy one would run on to the last fence
    // of the section and join all the blocks into one.
    static const QRegularExpression block("```(toml|sh)\\n(.*?)```",
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(section); match.hasNext();) {
        const auto found = match.next();
        const QString body = found.captured(2);
        if (found.captured(1) == "sh") {
            examples.commands << body.split('\n', Qt::SkipEmptyParts);
            continue;
        }
        // "# wings/east.toml: what it is" names the file.
        const QString name = body.section('\n', 0, 0).mid(2).section(':', 0, 0);
        // For "# wings/east.toml: what it is" the key is "/campus/wings/east.toml". The naming
        // line stays in the text, where TOML reads it as a comment.
        examples.files["/campus/" + name.toStdString()] = body.toStdString();
    }
    return examples;
}

} // namespace

class SitesGuideIncludesTest : public QObject
{
    Q_OBJECT
private slots:
    void theExamplesAreASite()
    {
        const Examples examples = guideExamples();
        QCOMPARE(int(examples.files.size()), 3);
        // A failed check leaves the test here, so the at() calls below find their key.
        QVERIFY(examples.files.count("/campus/campus.toml"));
        const auto read = ReadSite(examples.files.at("/campus/campus.toml"), "/campus/campus.toml",
                                   testing::siteFilesInMemory(examples.files));
        // The pointer is null when the result holds something other than a Site, and it points
        // into `read`, which must outlive it.
        const auto* site = std::get_if<Site>(&read);
        QVERIFY2(site, "the guide's site has a fault");
        std::vector<std::string> doors;
        for (const SiteDoor& d : site->doors)
            doors.push_back(d.name);
        QCOMPARE(doors, (std::vector<std::string>{"lobby-01", "lobby-02", "lobby-03", "lobby-east",
                                                  "garage-gate"}));
        QCOMPARE(site->group("garage")->settingsFile, std::string("/campus/wings/garage.json"));

        // Each command's names and exclusions, with one door's latest apply failed.
        const QList<QStringList> chosenDoors = {{"lobby-01", "lobby-02", "lobby-east"},
                                                {"lobby-03", "lobby-east"},
                                                {"lobby-02"},
                                                {"lobby-01", "lobby-03", "lobby-east"}};
        // Expected list k belongs to command k, so a command added, dropped or moved in the guide
        // needs the same change above. Equal sizes also keep chosenDoors[k] in range.
        QCOMPARE(examples.commands.size(), chosenDoors.size());
        for (qsizetype k = 0; k < examples.commands.size(); ++k) {
            const QString& line = examples.commands[k];
            QStringList words = line.split(' ', Qt::SkipEmptyParts);
            TargetChoice choice;
            choice.failed = {"lobby-02"};
            // The first two words of the line take no part in the choice. The value of --site is
            // skipped because the site has been read already, and quotes are stripped by hand
            // because no shell has done it.
            for (int i = 2; i < words.size(); ++i) {
                const std::string word = words[i].remove('\'').toStdString();
                if (word == "--site")
                    ++i;
                else if (word == "--exclude")
                    choice.excluded.push_back(words[++i].remove('\'').toStdString());
                else
                    choice.names.push_back(word);
            }
            // This also holds for an empty list of names, so a command with nothing but --exclude
            // starts from "@all" as well.
            if (std::all_of(choice.names.begin(), choice.names.end(),
                            [](const std::string& n) { return n.front() == '!'; }))
                choice.names.push_back("@all"); // as apply and audit take exclusions alone
            const auto chosen = ResolveTargets(*site, choice);
            QVERIFY2(std::holds_alternative<std::vector<SiteTarget>>(chosen), qPrintable(line));
            QStringList got;
            for (const SiteTarget& target : std::get<std::vector<SiteTarget>>(chosen))
                got << QString::fromStdString(target.door->name);
            // The order counts too, not just the set of doors.
            QCOMPARE(got, chosenDoors[k]);
        }
    }
};

QTEST_GUILESS_MAIN(SitesGuideIncludesTest)
#include "sites_guide_includes_test.moc"
