#pragma once
// The check view's text box (checkOutput): read-only, what arrives painted in batches, the last
// lines kept, and a context menu that clears it, saves what was received, and stamps
// each line with the time it arrived.

#include "app/check_log.h"

#include <QObject>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <functional>

class QAction;
class QMenu;
class QPlainTextEdit;

namespace vantrel {

class UserPrompts;

class CheckView : public QObject
{
    Q_OBJECT
public:
    // A reader at 100 lines a second fills this in well over a minute: enough to read
    // back, little to hold.
    static constexpr std::size_t kMaxLines = 10000;
    // Arrivals are painted together, at most this often.
    static constexpr std::chrono::milliseconds kPaintInterval{50};

    CheckView(QPlainTextEdit* memo, UserPrompts& prompts, QObject* parent = nullptr);

    // Received bytes; they show with the next batch.
    void append(const QByteArray& bytes);
    // Paints what waits for its batch now.
    void paintPending();
    // "Очистить": the text box and what was received.
    void clear();
    // "Сохранить в файл…": the kept lines' bytes as received, through the file dialog.
    // Nothing while saving is held off.
    void saveToFile();
    // Held off while a command talks to the reader: the file dialog would run a loop of
    // its own on top of the command's wait and stall it until it closed.
    void setSavingEnabled(bool enabled) { savingEnabled_ = enabled; }
    // "Время прихода".
    void setTimeStamps(bool on);
    bool timeStamps() const { return timeStamps_; }

    // The text box's own menu (copy, select all) with the view's actions; the caller owns it.
    QMenu* createContextMenu();

    const CheckLog& log() const { return log_; }
    // Where arrival times come from; the wall clock unless a test sets another.
    void setClock(std::function<QTime()> clock) { clock_ = std::move(clock); }

private:
    void showContextMenu(const QPoint& position);
    void appendToTextBox(const QString& text);

    QPlainTextEdit* memo_;
    UserPrompts& prompts_;
    CheckLog log_{kMaxLines};
    QTimer paintTimer_;
    bool timeStamps_ = false;
    bool savingEnabled_ = true;
    std::function<QTime()> clock_ = [] { return QTime::currentTime(); };
};

} // namespace vantrel
