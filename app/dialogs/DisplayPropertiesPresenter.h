#pragma once
// The rules of the "Display Properties" dialog without its controls: what the controls show
// when it opens, and what an OK with the controls' values does. The Qt view
// (HistogramPropertiesDlg) only moves values between its controls and these forms.
//
// The presenter works on its own copy of the plot's DisplayProperties: an OK that is refused
// (a zoom that is not an integer, or a minimum not below the maximum) stores nothing, so a
// Cancel after it leaves the plot and the next showing as they were.

#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayProperties.h"

class KColor;

/// The values of the dialog's controls.
struct DisplayPropertiesForm {
  std::vector<std::wstring> colorNames;  ///< every colour of the table, in table order
  int backgroundIndex = -1;              ///< selected colour index in each combo; -1: none selected
  int foregroundIndex = -1;
  int axisIndex = -1;
  bool showTitle = true;
  bool showAxisLabels = true;
  bool showStatistics = true;
  std::wstring zoomMin;  ///< the texts of the two zoom edits
  std::wstring zoomMax;
  bool zoomEnabled = false;  ///< the zoom labels and edits can be used
};

enum class DisplayPropertiesField { ZoomMin, ZoomMax };

/// Why an OK was refused, and the control to put the focus on.
struct DisplayPropertiesRefusal {
  std::wstring message;
  DisplayPropertiesField field = DisplayPropertiesField::ZoomMin;
};

class DisplayPropertiesPresenter {
 public:
  static constexpr wchar_t kNotAnInteger[] = L"Please enter an integer.";
  static constexpr wchar_t kMinNotBelowMax[] =
      L"Please enter a minimum that is less than the maximum.";

  /// `colors` (not owned) must outlive the presenter.
  DisplayPropertiesPresenter(const DisplayProperties& properties, const KColor& colors);

  /// What the controls show at opening: the colour names in table order, each combo at the
  /// first colour of the table with its value (none when the value is not in the table), the
  /// flags, and the zoom values, usable only when the zoom is enabled.
  DisplayPropertiesForm Init() const;

  /// OK with the controls' values. With the zoom enabled both texts must be integers and the
  /// minimum below the maximum; otherwise nothing is stored and the refusal says why. On
  /// success the flags, the colours of the combos that have a selection and the zoom are
  /// stored and nothing is returned.
  std::optional<DisplayPropertiesRefusal> Accept(const DisplayPropertiesForm& form);

  /// The properties as the last accepted OK left them (as given, before any).
  const DisplayProperties& Result() const { return mProperties; }

 private:
  int IndexOf(ColorRef color) const;
  // The colour at a combo's selection, or `current` when nothing valid is selected.
  ColorRef ColorAt(int index, ColorRef current) const;

  DisplayProperties mProperties;
  const KColor& mColors;
  int mNumColors = 0;
};
