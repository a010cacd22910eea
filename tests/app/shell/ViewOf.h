#pragma once
// A view state as the main window leaves it for a drawing area and a scroll position.

#include "shell/ViewState.h"

namespace KorTest {

/// width x height pixels shown from grid x `left` and grid y `top` (0 or negative), with
/// right = left + width and bottom = top - height.
inline ViewState ViewOf(int width, int height, int left = 0, int top = 0) {
  ViewState view;
  view.width = width;
  view.height = height;
  view.left = left;
  view.right = left + width;
  view.top = top;
  view.bottom = top - height;
  return view;
}

}  // namespace KorTest
