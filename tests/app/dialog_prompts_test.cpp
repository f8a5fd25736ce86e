// The window's message boxes quote what came from outside: a port's name, a reader's
// values, who holds a site's lock as its lock file says. Markup in such a text is shown as
// the characters it is, never rendered (a link, an image fetched, text hidden).

#include "app/user_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

using Show = std::function<void(vantrel::DialogPrompts&, const QString&)>;
Q_DECLARE_METATYPE(Show)

class DialogPromptsTest : public QObject
{
    Q_OBJECT

private slots:
    void markupIsShownAsText_data()
    {
        QTest::addColumn<Show>("show");
        QTest::newRow("message") << Show(
            [](vantrel::DialogPrompts& p, const QString& t) { p.showMessage(t); });
        QTest::newRow("error") << Show(
            [](vantrel::DialogPrompts& p, const QString& t) { p.showError(t); });
        QTest::newRow("stop question") << Show(
            [](vantrel::DialogPrompts& p, const QString& t) { p.askToStop(t, [](bool) {}); });
    }

    void markupIsShownAsText()
    {
        QFETCH(Show, show);
        QWidget window;
        vantrel::DialogPrompts prompts(&window);
        const QString text = QStringLiteral("held by <a href=\"http://x\">user</a><img src=x>");
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        // The modal boxes are looked at, and closed, from the event loop they run.
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    format = box->textFormat();
                    shown = box->text();
                    box->done(QMessageBox::No);
                }
        });
        look.start();
        show(prompts, text);
        QTRY_COMPARE(shown, text);
        QCOMPARE(format, Qt::PlainText);
    }
};

QTEST_MAIN(DialogPromptsTest)
#include "dialog_prompts_test.moc"
