#pragma once
// A dialog described as data, as a resource editor would keep it: a caption, a size and a
// list of controls, each with its id, kind, caption, place and size in dialog units, and a few
// flags. The Qt view builds its widgets from it (TemplateDialog); the presenters address the
// controls by id. Dialog units: x and width in quarters of the dialog font's average
// character width, y and height in eighths of its height.

#include <span>

enum class ControlKind { GroupBox, Label, Edit, ComboBox, PushButton, CheckBox };

/// Flags of a control.
namespace ControlFlag {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kReadOnly = 1u << 0;    ///< edits: shown, not typed into
inline constexpr unsigned kDigitsOnly = 1u << 1;  ///< edits: only digits can be typed
}  // namespace ControlFlag

/// A static control (a label or group box that no code addresses).
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  int id = kNoControlId;
  ControlKind kind = ControlKind::Label;
  const wchar_t* caption = L"";
  int x = 0, y = 0, width = 0, height = 0;  ///< dialog units; a combo's height includes its list
  unsigned flags = ControlFlag::kNone;
};

struct DialogTemplate {
  const wchar_t* caption = L"";
  int width = 0, height = 0;  ///< dialog units
  std::span<const ControlTemplate> controls;
};
