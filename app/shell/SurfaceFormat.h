#pragma once
// The drawing surface's OpenGL format, set as Qt's default before the QApplication exists:
// a compatibility context (immediate mode and display lists), a 16-bit depth buffer, double
// buffering. Also turns Qt's high-DPI scaling off unless the environment asks for it, so that
// a widget pixel is a framebuffer pixel (the canvas lays out in whole pixels).

void SetTessavueSurfaceFormat();
