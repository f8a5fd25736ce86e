#pragma once
// The editable port list. Opening its list first rebuilds the items, so the list always
// shows the ports present at that moment; the text typed in the field stays, the list is
// wide enough to show each name whole, and a chosen item is shown from its start.

#include <QComboBox>

#include <functional>

namespace vantrel {

class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit PortComboBox(QWidget* parent = nullptr);

    // Runs before the list is shown (the drop-down event).
    void setDropDownHandler(std::function<void()> handler) { dropDown_ = std::move(handler); }

    void showPopup() override;

private:
    void fitListToItems();

    std::function<void()> dropDown_;
};

} // namespace vantrel
