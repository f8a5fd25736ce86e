#pragma once
// Everything the window asks of or tells the user through a modal box. The window uses
// DialogPrompts; tests inject a recorder.

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace vantrel {

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;
    // A message box with the text and an OK button.
    virtual void showMessage(const QString& text) = 0;
    // An error box: the application's display of an error that escaped a handler, and
    // the file errors.
    virtual void showError(const QString& text) = 0;
    // File dialogs; `filter` in Qt's form ("Файлы CFG (*.CFG)", several separated by
    // ";;"). Empty when cancelled.
    virtual QString openFileName(const QString& filter) = 0;
    virtual QString saveFileName(const QString& filter) = 0;
    // Asks whether to stop the command under way, without holding it up: the question
    // stays open while the command goes on, and `answer` (true: stop) is called when the
    // user answers. One question at a time. Where there is nobody to ask, the answer is
    // to stop.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): an override keeps the answer for later
    virtual void askToStop(const QString& text, std::function<void(bool stop)> answer)
    {
        (void)text;
        answer(true);
    }
    // Takes an unanswered question back: the command ended first. `answer` is not called.
    virtual void withdrawStopQuestion() {}
};

// A file name without an extension with the first filter's extension added ("NAME" with
// "Файлы CFG (*.CFG)" gives "NAME.CFG"), as file dialogs add it; any other name as it is.
QString withFilterSuffix(const QString& fileName, const QString& filters);

class DialogPrompts : public UserPrompts
{
public:
    explicit DialogPrompts(QWidget* parent) : parent_(parent) {}
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString& filter) override;
    void askToStop(const QString& text, std::function<void(bool stop)> answer) override;
    void withdrawStopQuestion() override;

private:
    QWidget* parent_;
    QPointer<QMessageBox> stopQuestion_;
};

} // namespace vantrel
