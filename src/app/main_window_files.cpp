// Saving and loading the output settings as CFG files.
#include "app/main_window.h"

#include "app/safe_save.h"
#include "app/tab_strip.h"
#include "app/user_prompts.h"
#include "app/window_messages.h"
#include "core/cfg_file.h"
#include "ui_main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <variant>

namespace vantrel {

namespace {

QString cfgFilter()
{
    return MainWindow::tr("Файлы CFG (*.CFG)");
}

} // namespace

void MainWindow::saveCfgFile()
{
    CfgSettings settings = ToCfgSettings(settingsFromControls());
    // The field, not the code page, decides which characters the file keeps: a no-card
    // text the code page cannot hold goes to the file whole.
    settings.noCard = ui_->noCardField->text().toStdU16String();
    const std::string bytes = encodeCfg(settings);

    // A name without an extension is saved under the filter's, as file dialogs do it
    // (the host's dialog may have left it off).
    const QString fileName = withFilterSuffix(prompts_->saveFileName(cfgFilter()), cfgFilter());
    if (fileName.isEmpty())
        return;

    const QString error = saveFileSafely(fileName, bytes);
    if (!error.isEmpty())
        prompts_->showError(error);
}

void MainWindow::loadCfgFile()
{
    // A file saved without an extension is found under "Все файлы".
    const QString fileName =
        prompts_->openFileName(cfgFilter() + QStringLiteral(";;") + tr("Все файлы (*)"));
    if (fileName.isEmpty())
        return;
    loadCfgFileNamed(fileName);
}

void MainWindow::loadCfgFileNamed(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        prompts_->showError(QStringLiteral("File does not exist."));
        return;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts_->showError(fileError("Cannot open file", fileName, file.errorString()));
        return;
    }
    // One byte past the limit is enough for the codec to refuse an oversized file.
    const QByteArray bytes = file.read(qint64(kMaxCfgFileSize) + 1);
    file.close();

    // The file is applied whole or not at all: every check is done before the first
    // setting changes.
    const CfgDecodeResult result =
        decodeCfg(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<CfgError>(&result)) {
        prompts_->showError(app::cfgErrorText(*error));
        return;
    }
    const auto& settings = std::get<CfgSettings>(result);

    const ReaderSettings loaded = WithCfgSettings(settingsFromControls(), settings);
    ui_->compatibilityCheck->setChecked(loaded.compatibility);
    table = loaded.table;
    // Unicode straight into the field, as the file holds it.
    ui_->noCardField->setText(QString::fromStdU16String(settings.noCard));
    // The editors show the loaded entries of the tab now selected; their change handlers
    // store them back unchanged and refresh the preview.
    showSelectedFamily();
}

} // namespace vantrel
