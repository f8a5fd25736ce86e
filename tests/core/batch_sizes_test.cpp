// How a rollout is cut into batches and when it stops: the text of --batch and of
// --max-failures (also the site's [apply] table) read into door counts and percentages,
// the batches a number of doors falls into, and the bound on failures in counts and shares.
#include "core/batch_sizes.h"
#include "core/failure_limit.h"

#include <QtTest>

#include <optional>
#include <vector>

using namespace vantrel;

using Counts = std::vector<int>;
// QTest keeps column values in a QVariant, so both types must be declared before addColumn and
// QFETCH can carry them.
Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(DoorShareFault::Kind)

class BatchSizesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with batchesOfTheDoors by the _data suffix. The expected batches of a row
    // add up to its doors, as 1 + 20 + 179 = 200.
    void batchesOfTheDoors_data()
    {
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<int>("doors");
        QTest::addColumn<Counts>("batches");
        QTest::newRow("a canary, a tenth, the rest") << "1,10%,100%" << 200 << Counts{1, 20, 179};
        // 1 + 25 + 25 covers 51 doors, and the repeated 25 is cut to the 9 left.
        QTest::newRow("the last size repeats") << "1,25" << 60 << Counts{1, 25, 25, 9};
        // A tenth of 25 is 2.5, so 3 doors: eight batches take 24 and the last takes 1. The share
        // is of all the doors; taken of those left, it would fall to 2 once 19 remained.
        QTest::newRow("a percentage rounds up") << "10%" << 25 << Counts{3, 3, 3, 3, 3, 3, 3, 3, 1};
        // 1% of 3 is 0.03, raised to one door; 100% is then cut to the 2 left.
        QTest::newRow("a share of few doors is still a door") << "1%,100%" << 3 << Counts{1, 2};
        // The first size uses up the doors, and the unused second size must not add an empty
        // batch.
        QTest::newRow("more than the doors") << "5,5" << 3 << Counts{3};
        QTest::newRow("blanks around items") << " 1 , 50% " << 4 << Counts{1, 2, 1};
        QTest::newRow("one door") << "1,10%,100%" << 1 << Counts{1};
        QTest::newRow("a thousand doors") << "1,10%,100%" << 1000 << Counts{1, 100, 899};
    }
    void batchesOfTheDoors()
    {
        QFETCH(QString, sizes);
        QFETCH(int, doors);
        QFETCH(Counts, batches);
        const auto parsed = ParseBatchSizes(sizes.toStdString());
        // The parser returns either sizes or a fault; std::get below would throw on a fault, so
        // this check ends the row first.
        QVERIFY(std::holds_alternative<BatchSizes>(parsed));
        QCOMPARE(BatchCounts(std::get<BatchSizes>(parsed), doors), batches);
    }

    void refusedSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("batch"); // --batch, else --max-failures
        QTest::addColumn<DoorShareFault::Kind>("kind");
        QTest::addColumn<QString>("item");
        using K = DoorShareFault::Kind;
        // Zero reads as a number but would never advance a rollout, so it has a kind of its own.
        // As a failure bound "0" is accepted.
        QTest::newRow("no batch size") << "1,0" << true << K::NoBatchSize << "0";
        QTest::newRow("no share either") << "0%" << true << K::NoBatchSize << "0%";
        QTest::newRow("nothing") << "" << true << K::Empty << "";
        QTest::newRow("nothing between commas") << "1,,5" << true << K::Empty << "";
        QTest::newRow("a trailing comma") << "1," << true << K::Empty << "";
        QTest::newRow("a word") << "1,ten" << true << K::NotANumber << "ten";
        QTest::newRow("a negative count") << "-1" << true << K::NotANumber << "-1";
        QTest::newRow("a fraction") << "2.5%" << true << K::NotANumber << "2.5%";
        // Too large for a 32-bit int, so it must be refused rather than wrapped into some other
        // count.
        QTest::newRow("past a million") << "99999999999" << true << K::NotANumber << "99999999999";
        QTest::newRow("more than every door") << "1,150%" << true << K::PercentOver100 << "150%";
        QTest::newRow("a bound over every door") << "101%" << false << K::PercentOver100 << "101%";
        QTest::newRow("a bound of nothing") << " " << false << K::Empty << "";
        QTest::newRow("a bound that is a word") << "some" << false << K::NotANumber << "some";
    }
    void refusedSizes()
    {
        QFETCH(QString, text);
        QFETCH(bool, batch);
        QFETCH(DoorShareFault::Kind, kind);
        QFETCH(QString, item);
        const std::string given = text.toStdString();
        // Generic because the two parsers return different variants that share only the fault
        // type; an accepted text gives nullopt, which fails the QVERIFY below.
        const auto faultOf = [](const auto& parsed) -> std::optional<DoorShareFault> {
            if (const auto* f = std::get_if<DoorShareFault>(&parsed))
                return *f;
            return std::nullopt;
        };
        const std::optional<DoorShareFault> fault =
            batch ? faultOf(ParseBatchSizes(given)) : faultOf(ParseFailureLimit(given));
        QVERIFY(fault);
        QCOMPARE(fault->kind, kind);
        QCOMPARE(QString::fromStdString(fault->item), item);
    }

    // More than the bound stops the rollout, the bound itself does not.
    void failuresBeyondTheBound_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("applied");
        QTest::addColumn<bool>("exceeded");
        QTest::newRow("a failing canary, none allowed") << "0" << 1 << 1 << true;
        QTest::newRow("none failed, none allowed") << "0" << 0 << 21 << false;
        QTest::newRow("as many as allowed") << "2" << 2 << 21 << false;
        QTest::newRow("one more than allowed") << "2" << 3 << 21 << true;
        // 5% of 21 is 1.05: one failure stays under it, while two in the next row pass it. The
        // share is of the doors applied so far, failed ones included.
        QTest::newRow("5% of 21 is over one door") << "5%" << 1 << 21 << false;
        QTest::newRow("2 of 21 are over 5%") << "5%" << 2 << 21 << true;
        // 10% of 20 is exactly 2, so the comparison must be strict.
        QTest::newRow("exactly 10%") << "10%" << 2 << 20 << false;
        QTest::newRow("0% and one failure") << "0%" << 1 << 200 << true;
        QTest::newRow("100% never stops") << "100%" << 21 << 21 << false;
    }
    void failuresBeyondTheBound()
    {
        QFETCH(QString, limit);
        QFETCH(int, failed);
        QFETCH(int, applied);
        QFETCH(bool, exceeded);
        const auto parsed = ParseFailureLimit(limit.toStdString());
        QVERIFY(std::holds_alternative<FailureLimit>(parsed));
        QCOMPARE(FailuresExceed(std::get<FailureLimit>(parsed), failed, applied), exceeded);
    }
};

// Runs without a QCoreApplication, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(BatchSizesTest)
#include "batch_sizes_test.moc"
