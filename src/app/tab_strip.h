#pragma once
// The family tab strip: a row of tabs above a frame whose child controls are shared by
// every tab. Unlike QTabWidget, there are no pages; the owner refills the shared fields
// when the selection changes. The selection can also be set from code without the
// change notification, which the reading of the configuration relies on.

#include <QWidget>

class QTabBar;

namespace vantrel {

class TabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    int addTab(const QString& caption);
    int count() const;
    QString tabText(int index) const;
    int currentIndex() const;

    // Selects a tab as a user's click would: changed() follows when the index differs.
    void setCurrentIndex(int index);
    // Selects a tab without changed().
    void setCurrentIndexSilently(int index);

    QTabBar* tabBar() const { return bar_; }

signals:
    // The selection changed (by the user or by setCurrentIndex).
    void changed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBar();

    QTabBar* bar_ = nullptr;
    bool silent_ = false;
};

} // namespace vantrel
