#pragma once
// Everything the window asks of or tells the user through a modal box. The window uses
// DialogPrompts; tests inject a recorder.

#include <QString>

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
    // File dialogs; `filter` in Qt's form ("Файлы CFG (*.CFG)"). Empty when cancelled.
    virtual QString openFileName(const QString& filter) = 0;
    virtual QString saveFileName(const QString& filter) = 0;
};

class DialogPrompts : public UserPrompts
{
public:
    explicit DialogPrompts(QWidget* parent) : parent_(parent) {}
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    QString openFileName(const QString& filter) override;
    QString saveFileName(const QString& filter) override;

private:
    QWidget* parent_;
};

} // namespace vantrel
