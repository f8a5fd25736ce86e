#include "app/tab_strip.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace vantrel {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this))
{
    bar_->setObjectName(QStringLiteral("familyTabsBar"));
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(bar_);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (!silent_)
            emit changed(index);
    });
    layoutBar();
}

int TabStrip::addTab(const QString& caption)
{
    // Adding the first tab selects it, which is no change the owner should hear of.
    const bool wasSilent = silent_;
    silent_ = true;
    const int index = bar_->addTab(caption);
    silent_ = wasSilent;
    layoutBar();
    return index;
}

int TabStrip::count() const
{
    return bar_->count();
}

QString TabStrip::tabText(int index) const
{
    return bar_->tabText(index);
}

int TabStrip::currentIndex() const
{
    return bar_->currentIndex();
}

void TabStrip::setCurrentIndex(int index)
{
    bar_->setCurrentIndex(index);
}

void TabStrip::setCurrentIndexSilently(int index)
{
    // Restoring the saved value, not false, keeps an outer silent call silent.
    const bool wasSilent = silent_;
    silent_ = true;
    bar_->setCurrentIndex(index);
    silent_ = wasSilent;
}

void TabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

void TabStrip::layoutBar()
{
    const QSize hint = bar_->sizeHint();
    // Leaves 2 pixels on each side: at width 300, a hint of 400 is cut to 296 and the scroll
    // buttons serve the rest.
    bar_->setGeometry(2, 0, qMin(hint.width(), width() - 4), hint.height());
    bar_->lower();
    update();
}

void TabStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    frame.tabBarRect = bar_->geometry();
    // The frame starts under the bar's lower edge: height 30 with overlap 2 gives 28.
    const int top =
        bar_->height() - style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    frame.rect = QRect(0, top, width(), height() - top);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

} // namespace vantrel
