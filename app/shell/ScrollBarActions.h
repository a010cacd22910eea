#pragma once
// Between Qt's scroll bars and the scroll arithmetic: a slider action as a scroll code, and a
// bar set to show a page and a position in thumb units (range 0..MaxThumbPosition(page)).
//
// UI thread only.

#include <optional>

#include "shell/ScrollModel.h"

class QScrollBar;

/// The scroll code of a QAbstractSlider::SliderAction; nothing for SliderNoAction.
std::optional<ScrollModel::ScrollCode> ScrollCodeOfSliderAction(int action);

/// Range, page and position of `bar`, without emitting its signals.
void ShowScrollBarSetting(QScrollBar& bar, const ScrollModel::ScrollBarSetting& setting);
