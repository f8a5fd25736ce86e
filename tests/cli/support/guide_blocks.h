#pragma once
// The fenced blocks of the guides (README.md, CONTRIBUTING.md and docs/*.md) as a reader
// sees them: each with its language, its text, the guide and the "## " section it stands in,
// so that a test can hold every example to what the tool does.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel::testing {

struct GuideBlock
{
    QString guide;    // relative to the source tree: "docs/sites.md"
    QString section;  // the heading of the "## " section it stands in
    QString language; // "toml", "json", "sh", "text", ...
    QString text;     // the lines between the fences, each ending in '\n'
    int line = 0;     // of the opening fence, from 1

    QString place() const { return guide + ':' + QString::number(line); }
};

inline QString sourceDir()
{
    return qEnvironmentVariable("VANTREL_SOURCE_DIR");
}

inline QStringList guideFiles()
{
    QStringList guides{QStringLiteral("README.md"), QStringLiteral("CONTRIBUTING.md")};
    const QDir docs(sourceDir() + QStringLiteral("/docs"));
    for (const QString& name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        guides << QStringLiteral("docs/") + name;
    return guides;
}

// A block left open would swallow the rest of its guide unchecked: it comes back with the
// language "unclosed", for the test to fail on.
inline std::vector<GuideBlock> guideBlocks(const QString& guide)
{
    QFile file(sourceDir() + '/' + guide);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    std::vector<GuideBlock> blocks;
    QString section;
    GuideBlock* open = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (open) {
            if (line.startsWith(QStringLiteral("```"))) {
                if (line.trimmed() != QStringLiteral("```"))
                    open->language = QStringLiteral("unclosed");
                open = nullptr;
            } else {
                open->text += line + '\n';
            }
            continue;
        }
        if (line.startsWith(QStringLiteral("## ")))
            section = line.mid(3).trimmed();
        else if (line.startsWith(QStringLiteral("```"))) {
            blocks.push_back({guide, section, line.mid(3).trimmed(), {}, i + 1});
            open = &blocks.back();
        }
    }
    if (open)
        open->language = QStringLiteral("unclosed");
    return blocks;
}

inline std::vector<GuideBlock> allGuideBlocks()
{
    std::vector<GuideBlock> all;
    for (const QString& guide : guideFiles())
        for (GuideBlock& block : guideBlocks(guide))
            all.push_back(std::move(block));
    return all;
}

} // namespace vantrel::testing
