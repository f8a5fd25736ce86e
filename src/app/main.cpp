#include "app/tform1.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// An exception that escapes an event handler is shown, and the program goes on.
class Application : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        } catch (...) {
            showError(QString());
        }
        return false;
    }

    static void showError(const QString& text)
    {
        QMessageBox::critical(nullptr, applicationDisplayName(), text);
    }
};

bool hasDisplay()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("No display: run it under a desktop session, or headless with "
                   "xvfb-run build/ci/src/app/vantrel-configurator\n",
                   stderr);
        return 1;
    }
    Application app(argc, argv);
    try {
        vantrel::TForm1 form;
        form.show();
        app.exec();
    } catch (const std::exception& error) {
        Application::showError(QString::fromUtf8(error.what()));
    } catch (...) {
        Application::showError(QString());
    }
    return 0;
}
