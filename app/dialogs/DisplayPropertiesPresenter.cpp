/*
 * Converts between a plot's display properties and the values of its dialog's controls. The
 * constructor copies the properties and reads the colour table's size once. Init turns the copy
 * into a form of colour names, combo indices, flags and zoom texts. Accept checks a returned form
 * and, only when it passes, writes it back into the copy. Colours go through the table by index in
 * both directions, so a colour that is not in the table shows as no selection and stays unchanged
 * unless the user picks one.
 */
#include "dialogs/DisplayPropertiesPresenter.h"

#include <limits>

#include "render/KColor.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;
using Korvantis::Text::ParseInt;

namespace {

// Text to int for a zoom edit. A failed parse and a value outside int both give nothing; for
// example "3000000000" is refused rather than cut to fit.
std::optional<int> ParseZoom(const std::wstring& text) {
  const std::optional<int64_t> value = ParseInt(text);
  if (!value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

DisplayPropertiesPresenter::DisplayPropertiesPresenter(const DisplayProperties& properties,
                                                       const KColor& colors)
    : mProperties(properties), mColors(colors) {
  mColors.GetNumColors(mNumColors);
}

int DisplayPropertiesPresenter::IndexOf(ColorRef color) const {
  // The first colour of the table with this value, as its name would be found in the list
  // ("Cyan" shows as "Aqua").
  for (int i = 0; i < mNumColors; ++i) {
    ColorRef c = 0;
    // A lookup that fails (non-zero) is skipped rather than ending the search.
    if (mColors.GetColorByIndex(i, c) == 0 && c == color) return i;
  }
  return -1;
}

ColorRef DisplayPropertiesPresenter::ColorAt(int index, ColorRef current) const {
  ColorRef color = current;
  if (index >= 0 && index < mNumColors) mColors.GetColorByIndex(index, color);
  return color;
}

DisplayPropertiesForm DisplayPropertiesPresenter::Init() const {
  DisplayPropertiesForm form;
  form.colorNames.reserve(static_cast<std::size_t>(mNumColors));
  for (int i = 0; i < mNumColors; ++i) {
    std::wstring name;
    mColors.GetColorNameByIndex(i, name);
    form.colorNames.push_back(name);
  }
  form.backgroundIndex = IndexOf(mProperties.mBackgroundColor);
  form.foregroundIndex = IndexOf(mProperties.mForegroundColor);
  form.axisIndex = IndexOf(mProperties.mAxisColor);
  form.showTitle = mProperties.mShowTitle != 0;
  form.showAxisLabels = mProperties.mShowAxisLabels != 0;
  form.showStatistics = mProperties.mShowStatistics != 0;
  form.zoomMin = FormatInt(mProperties.mZoomMin);
  form.zoomMax = FormatInt(mProperties.mZoomMax);
  form.zoomEnabled = mProperties.mZoomEnabled;
  return form;
}

std::optional<DisplayPropertiesRefusal> DisplayPropertiesPresenter::Accept(
    const DisplayPropertiesForm& form) {
  // Starts from the stored zoom, so a disabled zoom writes back the same values.
  int zoomMin = mProperties.mZoomMin;
  int zoomMax = mProperties.mZoomMax;
  // Disabled zoom fields cannot have been edited: their values stay as they came.
  if (mProperties.mZoomEnabled) {
    const std::optional<int> min = ParseZoom(form.zoomMin);
    if (!min) return DisplayPropertiesRefusal{kNotAnInteger, DisplayPropertiesField::ZoomMin};
    const std::optional<int> max = ParseZoom(form.zoomMax);
    if (!max) return DisplayPropertiesRefusal{kNotAnInteger, DisplayPropertiesField::ZoomMax};
    // Equal limits are refused too: min 5, max 5 fails here and puts the focus on the minimum.
    if (*min >= *max)
      return DisplayPropertiesRefusal{kMinNotBelowMax, DisplayPropertiesField::ZoomMin};
    zoomMin = *min;
    zoomMax = *max;
  }
  mProperties.mShowTitle = form.showTitle ? 1 : 0;
  mProperties.mShowAxisLabels = form.showAxisLabels ? 1 : 0;
  mProperties.mShowStatistics = form.showStatistics ? 1 : 0;
  mProperties.mAxisColor = ColorAt(form.axisIndex, mProperties.mAxisColor);
  mProperties.mBackgroundColor = ColorAt(form.backgroundIndex, mProperties.mBackgroundColor);
  mProperties.mForegroundColor = ColorAt(form.foregroundIndex, mProperties.mForegroundColor);
  mProperties.mZoomMin = zoomMin;
  mProperties.mZoomMax = zoomMax;
  return std::nullopt;
}
