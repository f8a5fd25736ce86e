// The check view's text box on its own: what arrives shows in batches, line ends as the
// reader sends them (CR, LF, CR LF, also split between arrivals); the text box is
// read-only; its menu clears it, saves the bytes exactly as received, and leads each line
// with the time it arrived; only the last 10,000 lines are kept.

#include "app/check_view.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

using vantrel::CheckView;
using vantrel::testing::RecordingPrompts;

namespace {

// Drives a CheckView over a plain text box, with recorded prompts and a clock that stands still
// until the test moves it. Bytes usually enter through receive(), which appends the arrivals and
// then paints at once, so a test need not wait for the paint timer. The tests then compare two
// sides that must not be confused: the text in the box, where line ends are normalised, and the
// bytes in the log, which stay as they came. Menu actions are found by object name and triggered
// on a menu made for that one call.
struct Fixture
{
    // The lambda reads `now` each time the view asks for the time, so a test sets `now` before the
    // arrival it should apply to. It captures `this`, so a Fixture has to stay where it was built.
    Fixture()
    {
        memo.setObjectName(QStringLiteral("checkOutput"));
        view.setClock([this] { return now; });
    }
    // Arrivals, then the batch painted.
    void receive(const QList<QByteArray>& arrivals)
    {
        // Each arrival is appended on its own. Joining them first would hide the splits inside a
        // line or a CR LF pair that some rows are about.
        for (const QByteArray& bytes : arrivals)
            view.append(bytes);
        view.paintPending();
    }
    QString shown() const { return memo.toPlainText(); }
    // The menu's own action, by its name.
    void trigger(const char* action)
    {
        // The menu belongs to the caller and takes its actions with it when it is deleted, so the
        // action is triggered while `menu` is still in scope.
        const std::unique_ptr<QMenu> menu(view.createContextMenu());
        auto* found = menu->findChild<QAction*>(QString::fromLatin1(action));
        // On failure this returns from trigger() only; the failure is recorded, but the calling
        // test runs on.
        QVERIFY2(found, action);
        found->trigger();
    }

    // The box and the prompts are declared before the view because the view is built from them,
    // and so that it is destroyed before they are.
    QPlainTextEdit memo;
    RecordingPrompts prompts;
    CheckView view{&memo, prompts};
    QTime now{12, 0, 0, 0};
};

// A file that cannot be opened reads as "<missing>", so it cannot pass for an empty one in a
// comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class CheckViewTest : public QObject
{
    Q_OBJECT
private slots:
    void arrivalsAsShownAndAsReceived_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QString>("shown");
        QTest::newRow("card lines")
            << QList<QByteArray>{"01 02\r\n", "03 04\r\n"} << "01 02\n03 04\n";
        QTest::newRow("a line in pieces")
            << QList<QByteArray>{"01 0", "2 03", "\r\n"} << "01 02 03\n";
        // The CR that ends one arrival and the LF that opens the next are one line end. Counted
        // apart, they would show an empty line after "01".
        QTest::newRow("CR LF split between arrivals")
            << QList<QByteArray>{"01\r", "\nNo Card\r", "\n"} << "01\nNo Card\n";
        // LF followed by CR is not a pair: the LF ends "C" and the CR ends an empty line, hence
        // the two line ends before "D".
        QTest::newRow("CR alone, LF alone, LF CR")
            << QList<QByteArray>{"A\rB\nC\n\rD"} << "A\nB\nC\n\nD";
        QTest::newRow("empty lines") << QList<QByteArray>{"\r\n\r\n", "x"} << "\n\nx";
        // One byte becomes one letter on the screen, 0xCA as "К" and 0xB9 as "№", while the log
        // must still return the single bytes.
        QTest::newRow("windows-1251") << QList<QByteArray>{"\xCA\xE0\xF0\xF2\xE0 \xB9", "1\r\n"}
                                      << QString::fromUtf8("Карта №1\n");
    }
    void arrivalsAsShownAndAsReceived()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QString, shown);
        Fixture f;
        f.receive(arrivals);
        QCOMPARE(f.shown(), shown);
        // The log must equal the plain concatenation, whatever the splits and line ends did to the
        // text shown.
        QCOMPARE(f.view.log().received(), arrivals.join());
    }

    // Nothing is painted per arrival: the batch follows within the paint interval.
    void arrivalsArePaintedInBatches()
    {
        Fixture f;
        f.view.append("first\r\n");
        f.view.append("second\r\n");
        // No event loop has run since the two appends, so text here would mean that append()
        // paints by itself. The next check runs the loop and lets the view's own timer do the
        // painting.
        QCOMPARE(f.shown(), QString());
        QTRY_COMPARE(f.shown(), QStringLiteral("first\nsecond\n"));
    }

    void readOnlyButSelectable()
    {
        Fixture f;
        f.memo.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.memo));
        f.receive({"AB CD\r\n"});
        f.memo.setFocus();
        QTest::keyClicks(&f.memo, QStringLiteral("note: "));
        QTest::keyClick(&f.memo, Qt::Key_Delete);
        // A further arrival after the refused keys shows that they neither changed the text nor
        // moved the place where new text goes.
        f.receive({"EF\r\n"});
        QCOMPARE(f.shown(), QStringLiteral("AB CD\nEF\n"));
        QTest::keyClick(&f.memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&f.memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AB CD\nEF\n"));
    }

    void menuInTheWindowLanguage()
    {
        Fixture f;
        const std::unique_ptr<QMenu> menu(f.view.createContextMenu());
        QStringList own;
        for (const char* name : {"clearAction", "saveAction", "timeStampsAction"})
            own << menu->findChild<QAction*>(QString::fromLatin1(name))->text();
        QCOMPARE(own,
                 (QStringList{QString::fromUtf8("Очистить"), QString::fromUtf8("Сохранить в файл…"),
                              QString::fromUtf8("Время прихода")}));
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("timeStampsAction"))->isCheckable());
        // The text box's own entries stay: copying is still there.
        QVERIFY(menu->actions().size() > 3);
    }

    void clearEmptiesTheViewAndWhatWouldBeSaved()
    {
        Fixture f;
        // "half" has no line end yet. Clearing must forget the open line too, or the next arrival
        // would show as "halfnew".
        f.receive({"old line\r\n", "half"});
        f.trigger("clearAction");
        QCOMPARE(f.shown(), QString());
        QCOMPARE(f.view.log().received(), QByteArray());
        f.receive({"new\r\n"});
        QCOMPARE(f.shown(), QStringLiteral("new\n"));
        QCOMPARE(f.view.log().received(), QByteArray("new\r\n"));
    }

    void saveWritesTheBytesAsReceived_data()
    {
        QTest::addColumn<bool>("timeStamps");
        QTest::newRow("plain") << false;
        QTest::newRow("with arrival times shown") << true;
    }
    void saveWritesTheBytesAsReceived()
    {
        QFETCH(bool, timeStamps);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("reader output"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the 25 bytes saved, so a save that did not truncate
        // the file would leave a tail of x behind.
        old.write(QByteArray(5000, 'x'));
        old.close();

        Fixture f;
        f.view.setTimeStamps(timeStamps);
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end. The cut after 9 bytes falls inside the Cyrillic word, two letters in.
        const QByteArray bytes("04 A1\r\n\xCA\xE0\xF0\xF2\xE0\r\x00\x1A\r\n\rpartial", 25);
        f.receive({bytes.left(9), bytes.mid(9)});
        f.prompts.fileToSave = path;
        f.trigger("saveAction");
        QCOMPARE(f.prompts.filters, QStringList{QString::fromUtf8("Все файлы (*)")});
        QCOMPARE(f.prompts.errors, QStringList{});
        QCOMPARE(readAll(path), bytes);
    }

    void saveFailureIsShownAndCancelWritesNothing()
    {
        Fixture f;
        f.receive({"line\r\n"});
        f.trigger("saveAction"); // the dialog cancelled
        QCOMPARE(f.prompts.errors, QStringList{});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no such folder/out.txt"));
        f.prompts.fileToSave = path;
        f.trigger("saveAction");
        // One error in total: the cancelled save before it added none.
        QCOMPARE(f.prompts.errors.size(), 1);
        QVERIFY2(f.prompts.errors.first().startsWith(QStringLiteral("Cannot create file \"") +
                                                     path + "\". "),
                 qPrintable(f.prompts.errors.first()));
    }

    // Each line is led by the time its first byte arrived, whether the times are turned on
    // before or after it arrived, and turning them off shows the lines as received.
    void arrivalTimes()
    {
        Fixture f;
        f.now = QTime(9, 5, 1, 7);
        f.receive({"first\r\nsec"});
        // "ond" completes a line whose "sec" came 1.293 seconds earlier; the line must keep
        // 09:05:01.007 and not take 09:05:02.300.
        f.now = QTime(9, 5, 2, 300);
        f.receive({"ond\r\n"});
        // Turned on only now, so the times have to be noted on arrival even while they are not
        // shown.
        f.trigger("timeStampsAction");
        QVERIFY(f.view.timeStamps());
        QCOMPARE(f.shown(), QStringLiteral("09:05:01.007 first\n09:05:01.007 second\n"));
        f.now = QTime(23, 59, 59, 999);
        f.receive({"third", "\r\n"});
        QCOMPARE(f.shown(),
                 QStringLiteral("09:05:01.007 first\n09:05:01.007 second\n23:59:59.999 third\n"));
        f.trigger("timeStampsAction");
        QVERIFY(!f.view.timeStamps());
        QCOMPARE(f.shown(), QStringLiteral("first\nsecond\nthird\n"));
    }

    // The last 10,000 lines, as a terminal keeps them: older ones leave the view and the
    // saved file from the top.
    void keepsTheLastLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("batches");
        QTest::newRow("just under the limit") << 9999 << 1;
        QTest::newRow("at the limit") << 10000 << 3;
        QTest::newRow("beyond, in one batch") << 10250 << 1;
        QTest::newRow("beyond, over many batches") << 12000 << 40;
    }
    void keepsTheLastLines()
    {
        QFETCH(int, lines);
        QFETCH(int, batches);
        Fixture f;
        QByteArray sent;
        for (int i = 0; i < lines; ++i) {
            sent += "line " + QByteArray::number(i) + "\r\n";
            // The batch size is rounded up: 10000 lines in 3 batches go as 3334, 3334 and 3332.
            // The second condition sends the last batch when it is a short one.
            if ((i + 1) % ((lines + batches - 1) / batches) == 0 || i + 1 == lines) {
                f.receive({sent});
                sent.clear();
            }
        }
        const int kept = std::min(lines, 10000);
        const int first = lines - kept;
        QCOMPARE(f.memo.document()->blockCount(), kept + 1);
        QCOMPARE(f.memo.document()->firstBlock().text(), QStringLiteral("line %1").arg(first));
        // The last block is that empty one, so the newest line is the block before it.
        QCOMPARE(f.memo.document()->lastBlock().previous().text(),
                 QStringLiteral("line %1").arg(lines - 1));
        QCOMPARE(f.view.log().lineCount(), std::size_t(kept));
        QVERIFY(f.view.log().received().startsWith("line " + QByteArray::number(first) + "\r\n"));
    }
};

QTEST_MAIN(CheckViewTest)
#include "check_view_test.moc"
