// The doors "@failed" stands for, from the record's lines: each door's latest apply, failed
// or cut off after the intent line written ahead of it.
#include "core/failed_applies.h"

#include <QtTest>

using namespace vantrel;

// Feeds record lines one at a time, in order, to a FailedApplies and checks which doors it names
// at the end. A later apply line for a door replaces what an earlier one said, so the order of the
// lines is part of each row. Lines that do not describe an apply must leave the tally as it was.
class FailedAppliesTest : public QObject
{
    Q_OBJECT
private slots:
    void failedDoors_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("failed"); // sorted
        // %1 is the place for the door name, filled in by arg() in each row.
        const QString ok = R"({"time":"T","command":"apply","door":"%1","ok":true})";
        const QString failed = R"({"time":"T","command":"apply","door":"%1","ok":false})";
        const QString intent = R"({"time":"T","command":"apply","door":"%1","phase":"intent"})";
        // Second form of an intent line: an intent object in place of the phase member, and
        // likewise no ok.
        const QString intentMember =
            R"({"time":"T","command":"apply","door":"%1","intent":{"firmware":"1.08"}})";
        QTest::newRow("a failed apply")
            << QStringList{ok.arg("a"), failed.arg("b")} << QStringList{"b"};
        QTest::newRow("failed, then applied")
            << QStringList{failed.arg("a"), ok.arg("a")} << QStringList{};
        QTest::newRow("applied, then failed")
            << QStringList{ok.arg("a"), failed.arg("a")} << QStringList{"a"};
        // Door a succeeded earlier, but its newer intent has no outcome, so it counts as failed.
        // For b the ok line follows the intent and settles it.
        QTest::newRow("an intent line without its outcome")
            << QStringList{ok.arg("a"), intent.arg("a"), intent.arg("b"), ok.arg("b")}
            << QStringList{"a"};
        QTest::newRow("an intent member without its outcome")
            << QStringList{intentMember.arg("a")} << QStringList{"a"};
        QTest::newRow("a dry run and an audit change nothing")
            << QStringList{failed.arg("a"),
                           R"({"time":"T","command":"apply --dry-run","door":"a","ok":true})",
                           R"({"time":"T","command":"audit","door":"a","ok":true})"}
            << QStringList{"a"};
        // A missing or non-text door, an ok that is not a boolean and a line cut off in mid-word
        // are passed over without stopping the tally.
        QTest::newRow("lines that are no apply's")
            << QStringList{"",
                           "not json",
                           "[1]",
                           R"({"command":"apply","ok":false})",
                           R"({"command":"apply","door":7,"ok":false})",
                           R"({"command":"apply","door":"a","ok":"no"})",
                           R"({"time":"T","command":"apply","door":"b","ok":fal)"}
            << QStringList{};
    }
    void failedDoors()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, failed);
        FailedApplies tally;
        for (const QString& line : lines)
            tally.addLine(line.toStdString());
        QStringList got;
        for (const std::string& door : tally.doors())
            got << QString::fromStdString(door);
        // Sorting makes the comparison independent of the order in which doors() lists them.
        got.sort();
        QCOMPARE(got, failed);
    }
};

QTEST_GUILESS_MAIN(FailedAppliesTest)
#include "failed_applies_test.moc"
