// The order of firmware versions, and what a door's plan makes of it: a firmware older
// than the reader's, or of no known order against it, is loaded only when allowed.
#include "core/firmware_version.h"
#include "core/site_plan.h"

#include <QtTest>

using vantrel::VersionOrder;

// Checks CompareFirmwareVersions on pairs of version texts, then checks how PlanDoor uses such an
// order when it decides whether to load a group's firmware. The order has a fourth outcome,
// Unordered, for texts that cannot be compared, and the plan treats it like a downgrade. The
// second table keeps the group's version at 1.08 and varies what the reader holds and who gives
// permission.
Q_DECLARE_METATYPE(VersionOrder)

class FirmwareVersionTest : public QObject
{
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("other");
        QTest::addColumn<VersionOrder>("order"); // of `version` against `other`
        QTest::newRow("newer") << "1.09"
                               << "1.08" << VersionOrder::Newer;
        QTest::newRow("older") << "1.07"
                               << "1.08" << VersionOrder::Older;
        QTest::newRow("same text") << "1.08"
                                   << "1.08" << VersionOrder::Same;
        // Compared as text, 1.10 would come before 1.9; as numbers, 10 is greater than 9.
        QTest::newRow("parts are numbers, not letters") << "1.10"
                                                        << "1.9" << VersionOrder::Newer;
        QTest::newRow("leading zeros do not count") << "1.08"
                                                    << "1.8" << VersionOrder::Same;
        QTest::newRow("a missing part is 0") << "2.0"
                                             << "2" << VersionOrder::Same;
        QTest::newRow("a further part") << "2.0.1"
                                        << "2.0" << VersionOrder::Newer;
        // The second parts have 30 and 20 digits, too many for 64 bits, so they must be compared
        // without conversion to an integer. With no leading zeros, the longer one is the greater.
        QTest::newRow("longer than any integer") << "1.123456789012345678901234567890"
                                                 << "1.99999999999999999999" << VersionOrder::Newer;
        QTest::newRow("the same label") << "VR7 1.06"
                                        << "VR7 1.07" << VersionOrder::Older;
        // Numbers are compared only under equal labels. 1.0 against 1.07 would otherwise give an
        // answer that means nothing across two labels.
        QTest::newRow("other labels") << "VR-SIM 1.0"
                                      << "VR7 1.07" << VersionOrder::Unordered;
        QTest::newRow("a label against none") << "VR-SIM 1.0"
                                              << "1.07" << VersionOrder::Unordered;
        QTest::newRow("not a number") << "beta"
                                      << "1.07" << VersionOrder::Unordered;
        // An empty part makes the text unordered; it is not read as 0, unlike a part missing at
        // the end.
        QTest::newRow("an empty part") << "1..2"
                                       << "1.2" << VersionOrder::Unordered;
        QTest::newRow("a trailing dot") << "1.2."
                                        << "1.2" << VersionOrder::Unordered;
        QTest::newRow("nothing reported") << ""
                                          << "1.07" << VersionOrder::Unordered;
    }
    void order()
    {
        QFETCH(QString, version);
        QFETCH(QString, other);
        QFETCH(VersionOrder, order);
        QCOMPARE(vantrel::CompareFirmwareVersions(version.toStdString(), other.toStdString()),
                 order);
    }

    void downgradeInThePlan_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("groupAllows");
        QTest::addColumn<bool>("commandAllows");
        QTest::addColumn<bool>("downgrade");
        QTest::addColumn<bool>("loads");
        QTest::newRow("upgrade") << "1.07" << false << false << false << true;
        QTest::newRow("same version") << "1.08" << false << false << false << false;
        // downgrade says what loading would be, not what will happen, so it stays true both when
        // the load is refused and when it is allowed.
        QTest::newRow("downgrade refused") << "1.09" << false << false << true << false;
        QTest::newRow("downgrade the group allows") << "1.09" << true << false << true << true;
        QTest::newRow("downgrade the command allows") << "1.09" << false << true << true << true;
        // VR-SIM 1.0 has no order against 1.08, so it needs the same permission as a known
        // downgrade.
        QTest::newRow("no known order, refused") << "VR-SIM 1.0" << false << false << true << false;
        QTest::newRow("no known order, allowed") << "VR-SIM 1.0" << false << true << true << true;
    }
    void downgradeInThePlan()
    {
        QFETCH(QString, held);
        QFETCH(bool, groupAllows);
        QFETCH(bool, commandAllows);
        QFETCH(bool, downgrade);
        QFETCH(bool, loads);
        vantrel::SiteGroup group;
        // The firmware has to be set to a value first, since the next two lines write through it.
        group.firmware = vantrel::SiteFirmware{};
        group.firmware->version = "1.08";
        group.firmware->downgrade = groupAllows;
        vantrel::ReaderSettings reader;
        reader.version = held.toStdString();
        // Permission from either the group or the command is enough. The default SiteDoor adds no
        // wishes of its own to the plan.
        const vantrel::DoorPlan plan =
            vantrel::PlanDoor(reader, group, vantrel::SiteDoor{}, commandAllows);
        QCOMPARE(plan.downgrade(), downgrade);
        QCOMPARE(plan.loadsFirmware(), loads);
        // Refused means a downgrade that is not loaded: holding 1.09 without permission is
        // refused, while 1.07 loads and 1.08 needs nothing.
        QCOMPARE(plan.downgradeRefused(), downgrade && !loads);
        // A door refused its firmware still differs from its group.
        QCOMPARE(plan.nothingToDo(), held == "1.08");
    }
};

QTEST_APPLESS_MAIN(FirmwareVersionTest)
#include "firmware_version_test.moc"
