#include "app/port_combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace vantrel {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // A chosen item is shown from its start: a door's item leads with the door's name, and
    // the field, narrower than most items, would otherwise show only the port's tail.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QLineEdit* field = lineEdit())
            field->setCursorPosition(0);
    });
}

void PortComboBox::showPopup()
{
    // The search rebuilds the items; what the user typed stays in the field.
    const QString typed = currentText();
    const int cursor = lineEdit()->cursorPosition();
    if (dropDown_)
        dropDown_();
    if (currentText() != typed)
        setEditText(typed);
    // Set again, the text would show its tail: a door's name would scroll out of sight.
    lineEdit()->setCursorPosition(cursor);
    fitListToItems();
    QComboBox::showPopup();
}

void PortComboBox::fitListToItems()
{
    // A network port's name is longer than the field: the list grows to show every name
    // whole (cut in the middle, two names of one server look alike).
    QAbstractItemView* list = view();
    list->setTextElideMode(Qt::ElideNone);
    const int items = count() > 0 ? list->sizeHintForColumn(0) : 0;
    const int frame = 2 * list->frameWidth();
    const int scrollBar =
        count() > maxVisibleItems() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    list->setMinimumWidth(std::max(width(), items + frame + scrollBar));
}

} // namespace vantrel
