#include "app/port_combo_box.h"

namespace vantrel {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void PortComboBox::showPopup()
{
    if (dropDown_)
        dropDown_();
    QComboBox::showPopup();
}

} // namespace vantrel
