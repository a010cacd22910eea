#pragma once
// "Save Display To Bitmap": the picture of the drawing area, read back from the drawing
// surface's own framebuffer (right also when the window is covered or off screen), offered to
// a save dialog and written as a 32-bit Windows bitmap (BmpWriter), every write checked.
//
// UI thread only, with no lock held.

#include <string>

class CanvasWidget;
class UiServices;

/// The save dialog's request.
inline constexpr wchar_t kBitmapDialogTitle[] = L"Save Korvantis Bitmap File";
inline constexpr wchar_t kBitmapDialogFilter[] =
    L"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";

/// Takes the picture of `surface` (drawing a frame into its framebuffer), then asks for a file
/// and writes it. Cancel writes nothing and shows nothing; a picture that cannot be described
/// and a file that cannot be written are reported in a box, the latter with its path and the
/// system's reason. True when a file was written.
bool SaveDisplayToBitmap(CanvasWidget& surface, UiServices& ui);
