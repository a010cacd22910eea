#pragma once
// The controls of a dialog as a presenter sees them, addressed by control id: the seam
// between a dialog's rules (without Qt, tested over a fake) and its Qt view. An id the dialog
// does not have is ignored by the setters and reads as empty, unchecked or -1.
//
// UI thread only.

#include <string>
#include <vector>

class DialogControls {
 public:
  virtual ~DialogControls() = default;

  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetVisible(int id, bool visible) = 0;
  /// An edit's or label's text.
  virtual void SetText(int id, const std::wstring& text) = 0;
  virtual std::wstring GetText(int id) const = 0;
  /// A check box's state. Setting it is not a click.
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;
  /// A combo box's entries, in order; afterwards none is selected. Not a selection change.
  virtual void SetItems(int id, const std::vector<std::wstring>& items) = 0;
  /// Selects entry `index` of a combo box (-1: none). Not a selection change.
  virtual void SetCurrentIndex(int id, int index) = 0;
  /// The selected entry of a combo box, or -1.
  virtual int GetCurrentIndex(int id) const = 0;
  virtual void SetFocus(int id) = 0;
};
