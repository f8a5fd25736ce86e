#include "app/user_prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

namespace vantrel {

namespace {

// The file dialogs match extensions without regard to case, as the host's own do.
// `filters` is Qt's list of filters separated by ";;".
QString anyCaseFilter(const QString& filters)
{
    QStringList out;
    for (const QString& filter : filters.split(QStringLiteral(";;"))) {
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) {
            out << filter;
            continue;
        }
        const QStringList patterns =
            filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList all = patterns;
        for (const QString& p : patterns) {
            for (const QString& variant : {p.toLower(), p.toUpper()})
                if (!all.contains(variant))
                    all << variant;
        }
        out << filter.left(open + 1) + all.join(QLatin1Char(' ')) + filter.mid(close);
    }
    return out.join(QStringLiteral(";;"));
}

// The extension of the first filter's first pattern ("CFG" of "Файлы CFG (*.CFG)"), or
// nothing.
QString firstFilterSuffix(const QString& filters)
{
    const QString first = filters.section(QStringLiteral(";;"), 0, 0);
    const qsizetype open = first.indexOf(QLatin1Char('('));
    const qsizetype close = first.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < open)
        return {};
    const QString pattern = first.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0);
    return pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
}

} // namespace

QString withFilterSuffix(const QString& fileName, const QString& filters)
{
    const QString suffix = firstFilterSuffix(filters);
    if (fileName.isEmpty() || suffix.isEmpty() ||
        QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

// The boxes carry the application's title, as the host's own message boxes do. Their texts
// quote what came from outside (a port's name, a reader's values, who holds a site's lock as
// its lock file says): shown as plain text always, so that nothing in them is taken for markup.
void DialogPrompts::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void DialogPrompts::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString DialogPrompts::openFileName(const QString& filter)
{
    return QFileDialog::getOpenFileName(parent_, QString(), QString(), anyCaseFilter(filter));
}

QString DialogPrompts::saveFileName(const QString& filter)
{
    // The dialog adds the extension itself, so that it asks before replacing the file
    // that will be written, not the one typed.
    QFileDialog dialog(parent_, QString(), QString(), anyCaseFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(firstFilterSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void DialogPrompts::askToStop(const QString& text, std::function<void(bool stop)> answer)
{
    withdrawStopQuestion();
    // Window-modal and opened without a loop of its own, so the command's waits go on
    // while the question is shown.
    auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                text, QMessageBox::Yes | QMessageBox::No, parent_);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    stopQuestion_ = box;
    box->open();
}

void DialogPrompts::withdrawStopQuestion()
{
    if (!stopQuestion_)
        return;
    // Gone without an answer: the command it asked about is over.
    QMessageBox* box = stopQuestion_;
    stopQuestion_.clear();
    QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
    box->close();
}

} // namespace vantrel
