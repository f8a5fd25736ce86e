#pragma once
// The window under test, built offscreen with recorded message boxes and a port list
// chosen by the test.

#include "app/main_window.h"
#include "app/user_prompts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace vantrel::testing {

class RecordingPrompts : public UserPrompts
{
public:
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    QString openFileName(const QString& filter) override
    {
        filters << filter;
        return fileToOpen;
    }
    QString saveFileName(const QString& filter) override
    {
        filters << filter;
        return fileToSave;
    }
    void askToStop(const QString& text, std::function<void(bool)> answer) override
    {
        questions << text;
        pendingAnswer = std::move(answer);
    }
    void withdrawStopQuestion() override { pendingAnswer = nullptr; }

    QStringList messages;
    QStringList errors;
    QStringList filters;
    QString fileToOpen;
    QString fileToSave;
    QStringList questions;
    // The unanswered stop question's answer; the test calls it to answer.
    std::function<void(bool)> pendingAnswer;
};

struct WindowFixture
{
    explicit WindowFixture(std::function<QStringList()> ports = [] { return QStringList{}; });

    template <typename T = QWidget> T* control(const char* name) const
    {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(name); }
    QPlainTextEdit* resultBox() const { return control<QPlainTextEdit>("resultBox"); }

    RecordingPrompts* prompts = nullptr; // owned by the window
    std::unique_ptr<MainWindow> window;
};

} // namespace vantrel::testing
