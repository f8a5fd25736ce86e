// The keys a technician presses all day: one shortcut per command button, each named in
// the button's tool tip, and Return in the port field reads. The captions stay as they
// are (no mnemonics): a shortcut presses its button, so a button that is held off during
// a command holds off its key too.
#include "app/main_window.h"

#include "app/port_combo_box.h"
#include "ui_main_window.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

namespace vantrel {

namespace {

// Keeps the window's shortcuts working while a text field has the focus: a field claims
// some of these keys for itself (Ctrl+U deletes the line in X11's bindings, Ctrl+W a
// word), and a claimed key never reaches the window.
class ShortcutKeysFirst : public QObject
{
public:
    ShortcutKeysFirst(QList<QKeySequence> keys, QObject* parent)
        : QObject(parent), keys_(std::move(keys))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (keys_.contains(QKeySequence(key->keyCombination()))) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QKeySequence> keys_;
};

} // namespace

QList<MainWindow::CommandKey> MainWindow::commandKeys() const
{
    return {
        {ui_->readButton, QKeySequence(Qt::CTRL | Qt::Key_R),
         tr("Прочитать настройки из считывателя")},
        {ui_->writeButton, QKeySequence(Qt::CTRL | Qt::Key_W),
         tr("Записать настройки в считыватель и сохранить их в его памяти")},
        {ui_->saveButton, QKeySequence(Qt::CTRL | Qt::Key_S), tr("Сохранить настройки в файл CFG")},
        {ui_->loadButton, QKeySequence(Qt::CTRL | Qt::Key_O),
         tr("Загрузить настройки из файла CFG")},
        {ui_->firmwareButton, QKeySequence(Qt::CTRL | Qt::Key_U),
         tr("Загрузить в считыватель прошивку из файла ROM")},
        {ui_->checkButton, QKeySequence(Qt::Key_F5), tr("Включить или выключить режим проверки")},
    };
}

void MainWindow::installShortcuts()
{
    QList<QKeySequence> keys;
    for (const CommandKey& command : commandKeys()) {
        keys << command.key;
        command.button->setToolTip(QStringLiteral("%1 (%2)").arg(
            command.purpose, command.key.toString(QKeySequence::NativeText)));
        auto* shortcut = new QShortcut(command.key, this);
        // A held key starts its command once.
        shortcut->setAutoRepeat(false);
        QAbstractButton* button = command.button;
        connect(shortcut, &QShortcut::activated, this, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
    ui_->portField->setToolTip(tr("Порт считывателя; Enter читает его настройки"));
    connect(ui_->portField->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (ui_->readButton->isEnabled())
            ui_->readButton->click();
    });

    auto* keysFirst = new ShortcutKeysFirst(keys, this);
    for (QWidget* field : findChildren<QWidget*>()) {
        if (field->focusPolicy() != Qt::NoFocus || field == ui_->portField->lineEdit())
            field->installEventFilter(keysFirst);
    }
}

} // namespace vantrel
