// Saving and loading the output settings as CFG files.
#include "app/tform1.h"

#include "app/tab_strip.h"
#include "app/user_prompts.h"
#include "app/window_messages.h"
#include "core/cfg_file.h"
#include "ui_tform1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <variant>

namespace vantrel {

namespace {

QString cfgFilter()
{
    return TForm1::tr("Файлы CFG (*.CFG)");
}

// The wording of the host's own file errors, which the user may already know.
QString fileError(const char* what, const QString& fileName, const QString& reason)
{
    return QString::fromLatin1("%1 \"%2\". %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(fileName), reason);
}

// QSaveFile::commit() (Qt 6.4) reports success even when flushing its buffer failed, and
// renames a truncated file over the old one; so the file is written unbuffered. A write
// that stops short (a full disk, a size limit) reports no error either: writing the rest
// again fails at once and brings the system's reason with it.
bool writeAll(QSaveFile& file, std::string_view bytes)
{
    qint64 done = 0;
    while (done < qint64(bytes.size())) {
        const qint64 n = file.write(bytes.data() + done, qint64(bytes.size()) - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return file.flush();
}

} // namespace

void TForm1::saveCfgFile()
{
    CfgSettings settings = ToCfgSettings(settingsFromControls());
    // The field, not the code page, decides which characters the file keeps: a no-card
    // text the code page cannot hold goes to the file whole.
    settings.noCard = ui_->Edit3->text().toStdU16String();
    const std::string bytes = encodeCfg(settings);

    // No extension is added: the file gets exactly the name chosen.
    const QString fileName = prompts_->saveFileName(cfgFilter());
    if (fileName.isEmpty())
        return;

    // Written beside the old file and renamed over it at the end, so that a failed write
    // never leaves a half-written file in place of a good one.
    QSaveFile file(fileName);
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       writeAll(file, bytes) && file.commit();
    if (!saved)
        prompts_->showError(fileError("Cannot create file", fileName, file.errorString()));
}

void TForm1::loadCfgFile()
{
    const QString fileName = prompts_->openFileName(cfgFilter());
    if (fileName.isEmpty())
        return;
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
        prompts_->showError(app::windowMessage(error->message()));
        return;
    }
    const auto& settings = std::get<CfgSettings>(result);

    const ReaderSettings loaded = WithCfgSettings(settingsFromControls(), settings);
    ui_->CheckBox2->setChecked(loaded.compatibility);
    table = loaded.table;
    // Unicode straight into the field, as the file holds it.
    ui_->Edit3->setText(QString::fromStdU16String(settings.noCard));
    // The editors show the loaded entries of the tab now selected; their change handlers
    // store them back unchanged and refresh the preview.
    showSelectedFamily();
}

} // namespace vantrel
