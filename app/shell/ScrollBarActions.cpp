/*
 * Converts between Qt's scroll-bar actions and ScrollModel: a slider action becomes a scroll code,
 * and a computed setting is written into a QScrollBar with its signals blocked, so that writing a
 * setting does not itself report a new scroll action.
 */
#include "shell/ScrollBarActions.h"

#include <algorithm>

#include <QScrollBar>
#include <QSignalBlocker>

std::optional<ScrollModel::ScrollCode> ScrollCodeOfSliderAction(int action) {
  using ScrollModel::ScrollCode;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineForward;
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineBack;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageBack;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::ToStart;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::ToEnd;
    // SliderMove is reported while the thumb is dragged, so the view follows the drag as
    // ThumbTrack.
    case QAbstractSlider::SliderMove: return ScrollCode::ThumbTrack;
    default: return std::nullopt;
  }
}

void ShowScrollBarSetting(QScrollBar& bar, const ScrollModel::ScrollBarSetting& setting) {
  const QSignalBlocker blocker(bar);
  // The bar's maximum is MaxThumbPosition(page). A page of 0 is shown with a page step of 1, since
  // the step must be positive.
  const int maximum = ScrollModel::MaxThumbPosition(setting.page);
  bar.setRange(0, maximum);
  bar.setPageStep(std::max(setting.page, 1));
  bar.setSingleStep(1);
  const int position = std::clamp(setting.position, 0, maximum);
  // Also inside an action's handler: the bar then takes this position instead of its own.
  bar.setSliderPosition(position);
  // The position is clamped into the range before both the slider position and the value take it.
  bar.setValue(position);
}
