// Reading the reader's settings into the window ("Прочитать") and writing the window's
// settings to the reader ("Записать").
#include "app/tform1.h"

#include "app/ansi_text.h"
#include "app/tab_strip.h"
#include "core/config_commands.h"
#include "core/config_reply.h"
#include "link/config_sequences.h"
#include "link/serial_link.h"
#include "ui_tform1.h"

#include <algorithm>

namespace vantrel {

namespace {

// The byte-order field's mask, as the form sets it up.
const QString kByteOrderMask = QStringLiteral("0-0-0-0-0-0-0-0;_");
constexpr std::size_t kByteOrderPositions = 8;

// A byte order the mask can show: at most eight positions, each a digit or empty.
bool fitsByteOrderMask(const std::string& value)
{
    return value.size() <= kByteOrderPositions &&
           std::all_of(value.begin(), value.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
}

// Shows a read byte order laid out in the field. A value the mask cannot hold (other
// characters, more than eight) is shown without the mask, exactly as laid out, so that
// writing it back sends the reader what it reported.
void showByteOrder(QLineEdit* field, const std::string& value)
{
    const QString shown = app::fromAnsi(LayOutByteOrder(value));
    const QString mask = fitsByteOrderMask(value) ? kByteOrderMask : QString();
    if (field->inputMask() != mask)
        field->setInputMask(mask);
    field->setText(shown);
}

} // namespace

void TForm1::Button3Click()
{
    // The reply fills the first family's entries through the editors, so the editors show
    // that family from the start: whichever way the reading ends, what they show is the
    // shown tab's entries, and an edit can never store one family's text under another.
    ui_->TabControl1->setCurrentIndex(Default);
    if (ui_->ComboBox1->currentText().isEmpty()) {
        prompts_->showMessage(QStringLiteral("Устройство не выбрано."));
        return;
    }

    PortCommandScope scope(*this, PortCommand::Read);
    if (!openSelectedPort()) {
        link_->close();
        return;
    }
    const ReadOutcome outcome = ReadConfiguration(*link_);
    if (!outcome.ok) {
        // A close of the window ends the wait early; nobody is left to read about it.
        if (!closeRequested_)
            prompts_->showMessage(QString::fromStdString(outcome.message));
        link_->close();
        return;
    }

    for (const ReplySetting& setting : ParseConfigReply(outcome.reply)) {
        const std::string& value = setting.value;
        switch (setting.key) {
        case ConfigKey::ZVER:
            break;
        case ConfigKey::ZWGD:
            ui_->ComboBox2->setCurrentIndex(setting.wiegandIndex);
            break;
        case ConfigKey::ZDIR:
            ui_->CheckBox2->setChecked(setting.compatibility);
            break;
        case ConfigKey::ZFMT:
            // The editor's change handling stores into the selected (first) family and
            // renews the preview; the entry then follows the editor.
            ui_->Edit1->setText(app::fromAnsi(value));
            table.formats[Default] = app::toAnsi(ui_->Edit1->text());
            break;
        case ConfigKey::ZARG:
            ui_->Edit2->setText(app::fromAnsi(value));
            table.arguments[Default] = app::toAnsi(ui_->Edit2->text());
            break;
        case ConfigKey::ZNOC:
            ui_->Edit3->setText(app::fromAnsi(value));
            break;
        // The other families go into the table only, byte for byte as the reader sent
        // them; their tabs show them when selected.
        case ConfigKey::ZFME:
            table.formats[EmMarine] = value;
            break;
        case ConfigKey::ZARE:
            table.arguments[EmMarine] = value;
            break;
        case ConfigKey::ZFMM:
            table.formats[Mifare] = value;
            break;
        case ConfigKey::ZARM:
            table.arguments[Mifare] = value;
            break;
        case ConfigKey::ZFMH:
            table.formats[Hid] = value;
            break;
        case ConfigKey::ZARH:
            table.arguments[Hid] = value;
            break;
        case ConfigKey::ZFMI:
            table.formats[ICode] = value;
            break;
        case ConfigKey::ZARI:
            table.arguments[ICode] = value;
            break;
        case ConfigKey::ZBOR:
            showByteOrder(ui_->MaskEdit2, value);
            break;
        }
    }
    if (!closeRequested_)
        prompts_->showMessage(QStringLiteral("Настройки прочитаны."));
    link_->close();
}

void TForm1::Button4Click()
{
    if (ui_->ComboBox1->currentText().isEmpty()) {
        prompts_->showMessage(QStringLiteral("Устройство не выбрано."));
        return;
    }

    // Taken once: the window stays live during the waits, and what the user changes
    // meanwhile belongs to the next writing.
    ConfigSettings settings;
    settings.table = table;
    settings.noCard = app::toAnsi(ui_->Edit3->text());
    settings.wiegandIndex = ui_->ComboBox2->currentIndex();
    settings.compatibility = ui_->CheckBox2->isChecked();
    // The shown text, "_" in the empty positions.
    settings.byteOrderShown = app::toAnsi(ui_->MaskEdit2->displayText());

    // Refused before the port is touched: nothing would be sent anyway.
    if (const auto refusal = WriteRefusal(settings)) {
        prompts_->showMessage(QString::fromStdString(*refusal));
        return;
    }

    PortCommandScope scope(*this, PortCommand::Write);
    if (!openSelectedPort()) {
        link_->close();
        return;
    }
    const WriteOutcome outcome = WriteConfiguration(*link_, std::move(settings));
    if (!closeRequested_) {
        prompts_->showMessage(outcome.result == WriteOutcome::Result::Written
                                  ? QStringLiteral("Успешно записано.")
                                  : QString::fromStdString(outcome.message));
    }
    link_->close();
}

} // namespace vantrel
