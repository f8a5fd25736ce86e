// The links between the guides lead somewhere: every relative link names a file of the tree,
// and a link to a heading names one that file has (as a Markdown viewer makes the anchor:
// lower case, punctuation dropped, blanks as dashes).
#include "cli/support/guide_blocks.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using vantrel::testing::sourceDir;

namespace {

// A file that cannot be opened gives the same empty string as an empty one: as a guide it then
// adds no rows, and as a link's goal it has no anchors.
QString readGuide(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text outside fenced blocks, where links are links.
QString prose(const QString& text)
{
    // Any line starting with three backticks flips the state, with a language after them or not,
    // and is itself dropped. A fence left open hides the rest of the text.
    QStringList kept;
    bool fenced = false;
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(QStringLiteral("```")))
            fenced = !fenced;
        else if (!fenced)
            kept << line;
    }
    return kept.join('\n');
}

QStringList anchorsOf(const QString& text)
{
    static const QRegularExpression heading(QStringLiteral("^#+ (.*)$"),
                                            QRegularExpression::MultilineOption);
    // The Unicode option lets \w take in letters beyond ASCII, which would otherwise be dropped
    // from the anchor.
    static const QRegularExpression dropped(QStringLiteral("[^\\w\\- ]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QStringList anchors;
    // "## Doors & groups" gives "doors--groups": the "&" goes, and the two blanks around it become
    // a dash each. Fences are left out first, so a "# " comment in a shell block makes no anchor.
    for (auto match = heading.globalMatch(prose(text)); match.hasNext();)
        anchors << match.next().captured(1).toLower().remove(dropped).replace(' ', '-');
    return anchors;
}

} // namespace

class GuideLinksTest : public QObject
{
    Q_OBJECT
private slots:
    void linkLeadsSomewhere_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("target");
        static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
        for (const QString& guide : vantrel::testing::guideFiles()) {
            const QString text = prose(readGuide(sourceDir() + '/' + guide));
            for (auto match = link.globalMatch(text); match.hasNext();) {
                const QString target = match.next().captured(1);
                // Web addresses get no row, since nothing here goes to the network.
                if (!target.contains(QStringLiteral("://")))
                    QTest::newRow(qPrintable(guide + QStringLiteral(" -> ") + target))
                        << guide << target;
            }
        }
    }

    void linkLeadsSomewhere()
    {
        QFETCH(QString, guide);
        QFETCH(QString, target);
        const QString folder = QFileInfo(sourceDir() + '/' + guide).path();
        // "firmware.md#setup" splits into the file "firmware.md" and the anchor "setup"; "#setup"
        // has an empty file part and so means the guide it stands in. Other targets start from the
        // guide's own folder.
        const QString file = target.section('#', 0, 0);
        const QString path = file.isEmpty() ? sourceDir() + '/' + guide : folder + '/' + file;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const QString anchor = target.section('#', 1);
        if (!anchor.isEmpty())
            QVERIFY2(anchorsOf(readGuide(path)).contains(anchor),
                     qPrintable(anchor + " is no heading of " + path));
    }
};

QTEST_GUILESS_MAIN(GuideLinksTest)
#include "guide_links_test.moc"
