// Reading the reader's settings into the window ("Прочитать") and writing the window's
// settings to the reader ("Записать").
#include "app/main_window.h"

#include "app/ansi_text.h"
#include "app/tab_strip.h"
#include "app/window_messages.h"
#include "app/window_site_record.h"
#include "core/config_commands.h"
#include "core/setting_keys.h"
#include "link/run_identity_source.h"
#include "ui_main_window.h"

#include <algorithm>
#include <array>
#include <string_view>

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

ReaderSettings MainWindow::settingsFromControls() const
{
    ReaderSettings s;
    // The table, not the editors: their change handling keeps the selected family's
    // entries equal to what they show.
    s.table = table;
    s.noCard = app::toAnsi(ui_->noCardField->text());
    const int wiegandItem = ui_->wiegandField->currentIndex();
    s.wiegandBits = wiegandItem >= 0 && wiegandItem < int(WiegandBitCounts.size())
                        ? WiegandBitCounts[std::size_t(wiegandItem)]
                        : -1;
    s.compatibility = ui_->compatibilityCheck->isChecked();
    // From the shown text, "_" in the empty positions.
    s.byteOrder = ByteOrderValue(app::toAnsi(ui_->byteOrderField->displayText()));
    return s;
}

void MainWindow::showReadSettings(const ReaderSettings& s, const std::vector<std::string>& reported)
{
    const auto wasReported = [&reported](std::string_view key) {
        return std::find(reported.begin(), reported.end(), key) != reported.end();
    };
    // A setting the reply does not mention keeps what its control shows; so does the
    // editor of a family whose key is missing, even under the first tab.
    // A bit count the list does not hold leaves the selection as it was.
    if (wasReported(kWiegandKey)) {
        if (const auto item = WiegandIndexOf(s.wiegandBits))
            ui_->wiegandField->setCurrentIndex(*item);
    }
    if (wasReported(kCompatibilityKey))
        ui_->compatibilityCheck->setChecked(s.compatibility);
    if (wasReported(kFormatKeys[Default])) {
        // The editor's change handling stores into the selected (first) family and renews
        // the preview; the entry then follows the editor.
        ui_->formatField->setText(app::fromAnsi(s.table.formats[Default]));
        table.formats[Default] = app::toAnsi(ui_->formatField->text());
    }
    if (wasReported(kArgumentKeys[Default])) {
        ui_->argumentsField->setText(app::fromAnsi(s.table.arguments[Default]));
        table.arguments[Default] = app::toAnsi(ui_->argumentsField->text());
    }
    if (wasReported(kNoCardKey))
        ui_->noCardField->setText(app::fromAnsi(s.noCard));
    // The other families go into the table only, byte for byte as the reader sent them;
    // their tabs show them when selected.
    for (int k = EmMarine; k < kFamilyCount; ++k) {
        if (wasReported(kFormatKeys[k]))
            table.formats[k] = s.table.formats[k];
        if (wasReported(kArgumentKeys[k]))
            table.arguments[k] = s.table.arguments[k];
    }
    if (wasReported(kByteOrderKey))
        showByteOrder(ui_->byteOrderField, s.byteOrder);
}

void MainWindow::readSettingsFromReader()
{
    if (portBusy_)
        return; // one conversation at a time: the button is held off meanwhile
    // The reply fills the first family's entries through the editors, so the editors show
    // that family from the start: whichever way the reading ends, what they show is the
    // shown tab's entries, and an edit can never store one family's text under another.
    ui_->familyTabs->setCurrentIndex(Default);
    if (ui_->portField->currentText().isEmpty()) {
        prompts_->showMessage(tr("Устройство не выбрано."));
        return;
    }
    jobRun_ = newRunIdentity();
    if (!beginJob(PortCommand::Read))
        return;
    keepJob(runJob(app::WindowJob::Read, jobs::ReaderJob{}, QString()));
}

void MainWindow::writeSettingsToReader()
{
    if (portBusy_)
        return;
    if (ui_->portField->currentText().isEmpty()) {
        prompts_->showMessage(tr("Устройство не выбрано."));
        return;
    }

    // Taken once: the window stays live during the waits, and what the user changes
    // meanwhile belongs to the next writing.
    ReaderSettings settings = settingsFromControls();

    // Refused before the port is touched: nothing would be sent anyway.
    if (const auto problem = FindWriteProblem(settings)) {
        prompts_->showMessage(app::writeProblemText(*problem));
        return;
    }

    jobRun_ = newRunIdentity();
    if (!lockSiteForWrite())
        return;
    if (!beginJob(PortCommand::Write)) {
        unlockSite();
        return;
    }
    // Every setting, whatever the reader holds, then the store.
    jobs::ReaderJob plan;
    plan.readFirst = false;
    plan.writeUnread = jobs::WriteChoice{std::move(settings), std::nullopt};
    // A write to a site's door is written ahead: its intent is on the disk before the first
    // set command leaves.
    if (siteRecord_ && jobDoor_)
        plan.writeAhead = [this, door = *jobDoor_](const jobs::ChangeIntent& intent) {
            return siteRecord_->writeAhead(intent, door, jobRun_);
        };
    keepJob(runJob(app::WindowJob::Write, std::move(plan), QString()));
}

} // namespace vantrel
