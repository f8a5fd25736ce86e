// Each command run gets an id of its own, so that the record's lines of two applies at once
// can be told apart, and names the account, the machine and the build.
#include "link/run_identity_source.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QtTest>

#include <set>

using namespace vantrel;

class RunIdentityTest : public QObject
{
    Q_OBJECT
private slots:
    void eachRunItsOwnId()
    {
        const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
        std::set<std::string> ids;
        for (int i = 0; i < 100; ++i) {
            const RunIdentity run = newRunIdentity();
            QVERIFY2(hex16.match(QString::fromStdString(run.run)).hasMatch(), run.run.c_str());
            ids.insert(run.run);
        }
        QCOMPARE(int(ids.size()), 100);
    }

    void namesTheAccountTheMachineAndTheBuild()
    {
        const RunIdentity run = newRunIdentity();
        QVERIFY(!run.user.empty());
        QCOMPARE(QString::fromStdString(run.host), QSysInfo::machineHostName());
        QCOMPARE(run.version, std::string(VANTREL_VERSION));
    }
};

QTEST_GUILESS_MAIN(RunIdentityTest)
#include "run_identity_test.moc"
