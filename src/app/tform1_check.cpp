// Check mode: the check view shows, live, what the reader sends on its own.
#include "app/ansi_text.h"
#include "app/tform1.h"
#include "core/config_commands.h"
#include "link/serial_link.h"
#include "ui_tform1.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace vantrel {

namespace {

constexpr auto kSettlePause = std::chrono::milliseconds{100};

// A reader ends its lines with CR LF, and the pair can arrive split across two batches.
// A line break is shown for CR, LF or CR LF; an LF right after a CR is part of the pair,
// also when the CR came with the previous batch (remembered on the text box itself).
constexpr char kAfterCrProperty[] = "vantrelAfterCarriageReturn";

QString lineBreaksForView(const QString& text, bool& afterCr)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n') && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = ch == QLatin1Char('\r');
        out.append(afterCr ? QChar(QLatin1Char('\n')) : ch);
    }
    return out;
}

} // namespace

void TForm1::Button6Click()
{
    // The view shown is the mode; there is no other flag.
    if (!ui_->GroupBox3->isHidden()) {
        PortCommandScope scope(*this, PortCommand::CheckView);
        ui_->GroupBox3->hide();
        ui_->GroupBox2->show();
        ui_->Button6->setText(QStringLiteral("Проверка"));
        checkViewListening_ = false;
        link_->close();
        link_->pause(kSettlePause);
        return;
    }

    ui_->GroupBox2->hide();
    ui_->GroupBox3->show();
    ui_->Button6->setText(QStringLiteral("OK"));
    if (ui_->ComboBox1->currentText().isEmpty()) {
        showCheckViewListening(false);
        return;
    }

    PortCommandScope scope(*this, PortCommand::CheckView);
    ui_->Memo2->clear();
    ui_->Memo2->setProperty(kAfterCrProperty, false);
    if (!listenInCheckView(true))
        Edit4.clear();
}

bool TForm1::listenInCheckView(bool reportFailure)
{
    const bool opened = reportFailure ? openSelectedPort()
                                      : link_->openSelectedPort(ui_->ComboBox1->currentText());
    if (opened) {
        link_->purgeReadWrite();
        // An empty exchange without a wait leaves the link idle, so that what arrives is
        // shown even after an earlier command's wait ran out.
        link_->COMSendWait(nullptr, 0, QByteArray(), 0);
        link_->pause(kSettlePause);
    }
    // The port may have gone again during the pause.
    showCheckViewListening(opened && link_->isOpen());
    return opened;
}

void TForm1::showCheckViewListening(bool listening)
{
    checkViewListening_ = listening;
    ui_->GroupBox3->setTitle(listening ? QStringLiteral("Проверка")
                                       : QStringLiteral("Проверка: порт закрыт"));
}

void TForm1::handlePortLost()
{
    // A command that loses its port says so itself.
    if (portBusy_ || !checkViewListening_ || ui_->GroupBox3->isHidden())
        return;
    showCheckViewListening(false);
    // Shown once the serial port's error handling has unwound.
    const QString message = QString::fromStdString(ConnectionLostMessage(link_->portName()));
    QMetaObject::invokeMethod(
        this, [this, message] { guarded([this, &message] { prompts_->showMessage(message); }); },
        Qt::QueuedConnection);
}

void TForm1::appendToCheckView(const QByteArray& bytes)
{
    QPlainTextEdit* memo = ui_->Memo2;
    QTextDocument* document = memo->document();
    // An undo step per arrival would grow without bound in a long session.
    if (document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(false);

    bool afterCr = memo->property(kAfterCrProperty).toBool();
    const QString text = lineBreaksForView(app::fromAnsiBytes(bytes), afterCr);
    memo->setProperty(kAfterCrProperty, afterCr);
    if (text.isEmpty())
        return;

    QScrollBar* scroll = memo->verticalScrollBar();
    const bool followTail = scroll->value() == scroll->maximum();
    // Inserted at the end, never rewriting the whole text: an arrival costs the same
    // however much the view already holds.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (followTail)
        scroll->setValue(scroll->maximum());
}

} // namespace vantrel
