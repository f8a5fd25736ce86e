// vantrel-cli against many readers under a low limit of open files: the soft limit is
// raised to the hard one at start; by default no more readers are worked on at once than
// the limit holds; and with more in flight (--jobs) a port that finds no descriptor says
// so, with the limit, while the others are read.
#include "cli/support/cli_process.h"
#include "common/sanitizer.h"
#include "reader_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

using readersim::ReaderSim;
using vantrel::testing::cliPath;

namespace {

// Each port takes about three descriptors (its device, its lock file, its thread's
// wake-up): together these readers need far more than the rows' soft limit of 48.
constexpr int kReaders = 48;

QList<QJsonObject> jsonLines(const QByteArray& text)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    return objects;
}

} // namespace

class CliOpenFilesLimitTest : public QObject
{
    Q_OBJECT
private slots:
    void manyReadersUnderALowLimit_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<QStringList>("jobs");
        QTest::addColumn<bool>("allRead");
        QTest::newRow("soft limit low, hard limit high: raised, every reader read")
            << 48 << 4096 << QStringList{} << true;
        QTest::newRow("hard limit low: as many at once as it holds, every reader read")
            << 48 << 48 << QStringList{} << true;
        QTest::newRow("hard limit low, all at once: the ports left over say so")
            << 48 << 48 << QStringList{"--jobs", QString::number(kReaders)} << false;
    }
    void manyReadersUnderALowLimit()
    {
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(QStringList, jobs);
        QFETCH(bool, allRead);
        rlimit own{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &own) == 0);
        if (own.rlim_max != RLIM_INFINITY && own.rlim_max < rlim_t(hard))
            QSKIP("this test's own hard limit of open files is lower than the row's");
        if (vantrel::testing::underAddressSanitizer && !allRead)
            QSKIP("the address sanitizer opens descriptors of its own: a hard limit this low is "
                  "measured in the plain build");
        std::vector<std::unique_ptr<ReaderSim>> sims;
        QStringList args{"read"};
        for (int i = 0; i < kReaders; ++i) {
            sims.push_back(std::make_unique<ReaderSim>());
            std::string why;
            if (!sims.back()->start(&why))
                QSKIP(why.c_str());
            args << QString::fromStdString(sims.back()->portPath());
        }
        args << "--json" << jobs;

        QProcess process;
        process.setChildProcessModifier([soft, hard] {
            const rlimit limit{rlim_t(soft), rlim_t(hard)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        process.setProgram(cliPath());
        process.setArguments(args);
        process.start();
        QVERIFY(process.waitForFinished(vantrel::testing::kCliFinishMs));
        const QByteArray out = process.readAllStandardOutput();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err.right(3000)));
        QVERIFY2(process.exitCode() == (allRead ? 0 : 1), qPrintable(err));

        const QList<QJsonObject> lines = jsonLines(out);
        QCOMPARE(lines.size(), kReaders);
        int read = 0;
        int short_ = 0;
        for (const QJsonObject& line : lines) {
            if (line.value("ok").toBool()) {
                ++read;
                continue;
            }
            const QString result = line.value("result").toString();
            // Never "another program holds it": no program does, even when the lock file
            // could not be made and another thread gave a descriptor back before the check.
            QCOMPARE(
                result,
                QStringLiteral("cannot open the port: too many open files (limit %1)").arg(hard));
            ++short_;
        }
        if (allRead) {
            QCOMPARE(read, kReaders);
        } else {
            QVERIFY2(short_ > 0, qPrintable(err));
            QVERIFY2(read > 0, qPrintable(err));
        }
    }
};

QTEST_GUILESS_MAIN(CliOpenFilesLimitTest)
#include "open_files_limit_test.moc"
