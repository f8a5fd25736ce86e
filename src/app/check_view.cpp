#include "app/check_view.h"

#include "app/safe_save.h"
#include "app/user_prompts.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace vantrel {

CheckView::CheckView(QPlainTextEdit* memo, UserPrompts& prompts, QObject* parent)
    : QObject(parent), memo_(memo), prompts_(prompts)
{
    // What arrives is never mixed with typing; selecting and copying still work, with the
    // mouse and the keyboard.
    memo_->setReadOnly(true);
    memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // One more block than lines: the empty one after the last line end.
    memo_->setMaximumBlockCount(int(kMaxLines) + 1);
    // An undo step per batch would grow without bound in a long session.
    memo_->document()->setUndoRedoEnabled(false);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this, &CheckView::showContextMenu);

    paintTimer_.setSingleShot(true);
    paintTimer_.setInterval(kPaintInterval);
    connect(&paintTimer_, &QTimer::timeout, this, &CheckView::paintPending);
}

void CheckView::append(const QByteArray& bytes)
{
    log_.append(bytes, clock_());
    if (!paintTimer_.isActive())
        paintTimer_.start();
}

void CheckView::paintPending()
{
    paintTimer_.stop();
    appendToTextBox(log_.takeNewText(timeStamps_));
}

void CheckView::appendToTextBox(const QString& text)
{
    if (text.isEmpty())
        return;
    QScrollBar* scroll = memo_->verticalScrollBar();
    const bool followTail = scroll->value() == scroll->maximum();
    // Inserted at the end, never rewriting the whole text: a batch costs the same however
    // much the view already holds.
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (followTail)
        scroll->setValue(scroll->maximum());
}

void CheckView::clear()
{
    paintTimer_.stop();
    log_.clear();
    memo_->clear();
}

void CheckView::saveToFile()
{
    if (!savingEnabled_)
        return;
    // Taken before the dialog: what arrives while it is open belongs to the next save.
    const QByteArray bytes = log_.received();
    const QString fileName = prompts_.saveFileName(tr("Все файлы (*)"));
    if (fileName.isEmpty())
        return;
    const QString error =
        saveFileSafely(fileName, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!error.isEmpty())
        prompts_.showError(error);
}

void CheckView::setTimeStamps(bool on)
{
    if (on == timeStamps_)
        return;
    timeStamps_ = on;
    paintTimer_.stop();
    // The kept lines shown again, with or without their times.
    memo_->setPlainText(log_.text(timeStamps_));
    QScrollBar* scroll = memo_->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

QMenu* CheckView::createContextMenu()
{
    QMenu* menu = memo_->createStandardContextMenu();
    menu->addSeparator();
    QAction* clearAction = menu->addAction(tr("Очистить"), this, &CheckView::clear);
    clearAction->setObjectName(QStringLiteral("clearAction"));
    QAction* saveAction = menu->addAction(tr("Сохранить в файл…"), this, &CheckView::saveToFile);
    saveAction->setObjectName(QStringLiteral("saveAction"));
    saveAction->setEnabled(savingEnabled_);
    QAction* stampAction = menu->addAction(tr("Время прихода"));
    stampAction->setObjectName(QStringLiteral("timeStampsAction"));
    stampAction->setCheckable(true);
    stampAction->setChecked(timeStamps_);
    connect(stampAction, &QAction::toggled, this, &CheckView::setTimeStamps);
    return menu;
}

void CheckView::showContextMenu(const QPoint& position)
{
    const std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(memo_->viewport()->mapToGlobal(position));
}

} // namespace vantrel
