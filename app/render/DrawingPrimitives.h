#pragma once
// The primitives every display widget, plot and the canvas draw with. Nothing above this
// interface calls OpenGL: the program draws through PlotOpenGl, tests through
// RecordingPrimitives. Whoever builds a widget or plot hands it the implementation to use
// (not owned; it must outlive them).
//
// Coordinates are integer pixels of the current projection (for a pane: origin at its
// bottom-left corner, y upward). Depth: 0 is nearest and -19 farthest; the depth test is
// less-or-equal, so at equal depth a later shape covers an earlier one. Colours are colour
// values (red in the low byte); alpha is passed on but blending is never enabled.
//
// Kept pictures and line coverage (optional; the default implementations keep nothing and
// answer false, and the caller then draws directly): a part of a frame can be drawn once
// into a picture that the implementation keeps, and shown again at later frames exactly as
// drawing the same calls there again would show it (the same pixels, colours and depths, in
// the same place in the order of the frame). A picture belongs to the place it was drawn at
// (the pane's origin in the window, the viewport and projection): shown anywhere else it
// answers false and is drawn again. Whoever keeps a picture decides when its content has
// changed (KeptLayer compares the calls that draw it).
//
// Threads: UI thread only; implementations that draw need their context current.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ColorRef.h"

class DrawingPrimitives;

/// Storage an implementation keeps between frames for one user (a picture, a coverage), held
/// by that user and given back when it goes. Not copyable; the implementation it was used
/// with must outlive it.
class KeptHandle {
 public:
  enum class Kind { Picture, Coverage };
  explicit KeptHandle(Kind kind) : mKind(kind) {}
  ~KeptHandle();
  KeptHandle(const KeptHandle&) = delete;
  KeptHandle& operator=(const KeptHandle&) = delete;

  Kind GetKind() const { return mKind; }
  /// The implementation's slot, -1 while none is held.
  int Slot() const { return mSlot; }
  DrawingPrimitives* Owner() const { return mOwner; }
  /// For implementations: the slot now held (the previous one, if any, given back first).
  void Hold(DrawingPrimitives& owner, int slot);
  /// For implementations: forgets the slot without giving it back.
  void Drop() { mOwner = nullptr, mSlot = -1; }

 private:
  const Kind mKind;
  DrawingPrimitives* mOwner = nullptr;
  int mSlot = -1;
};

/// A kept picture: see DrawingPrimitives::BeginPicture.
class KeptPicture : public KeptHandle {
 public:
  KeptPicture() : KeptHandle(Kind::Picture) {}
};
/// A kept count of the line strips that light each pixel of an area: see
/// DrawingPrimitives::ResetCoverage.
class KeptCoverage : public KeptHandle {
 public:
  KeptCoverage() : KeptHandle(Kind::Coverage) {}
};

class DrawingPrimitives {
 public:
  virtual ~DrawingPrimitives() = default;

  /// Starts a frame: model-view identity, colour and depth buffers cleared, depth test on.
  virtual void BeginScene() = 0;

  // The canvas's set-up of each area it draws: the viewport in window pixels, an orthographic
  // projection over the given pixel ranges with depths 0 to -20 visible (the model-view is
  // reset to the identity after it), and a translation of the model-view.
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  virtual void SetOrthoProjection(int left, int right, int bottom, int top) = 0;
  virtual void Translate(int dx, int dy) = 0;

  /// One segment from (x1, y1) to (x2, y2).
  virtual void DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth, int depth,
                        float alpha) = 0;
  /// One connected line through the first `count` points (xs[i], ys[i]); with count <= 0 only
  /// the colour and width are set. The arrays must hold `count` elements.
  virtual void DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                             float lineWidth, float alpha) = 0;
  /// The same through interleaved points: `xy` holds x0, y0, x1, y1, ...; an odd last element
  /// is ignored. The form the long traces use.
  virtual void DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                             float alpha) = 0;
  /// One point per (xs[i], ys[i]) for the elements both vectors hold.
  virtual void DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys,
                          ColorRef color, float pointSize, int depth, float alpha) = 0;
  /// Polygon (x, y), (x + width, y), (x + width, y + height), (x, y + height).
  virtual void DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                              float alpha) = 0;
  /// The same with x edges at the truncations toward zero of x and of x + width (saturated
  /// to the int range).
  virtual void DrawFilledRect(double x, int y, double width, int height, int depth, ColorRef color,
                              float alpha) = 0;
  /// Text with its baseline origin at (x, y, depth), opaque. Empty text draws nothing.
  virtual void DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) = 0;
  /// One text of DrawTexts; `text` (not owned) must live through the call.
  struct TextItem {
    const std::wstring* text;
    int x, y, depth;
    ColorRef color;
  };
  /// The texts one after the other, exactly as that many DrawText calls would draw them
  /// (an implementation may draw them in one go).
  virtual void DrawTexts(std::span<const TextItem> texts) {
    for (const TextItem& t : texts) DrawText(*t.text, t.x, t.y, t.depth, t.color);
  }

  /// Pixel width of the text as DrawText draws it.
  virtual int GetTextWidth(const std::wstring& text) = 0;
  /// Pixel height of a line of text (the font's cell height).
  virtual int GetTextHeight(const std::wstring& text) = 0;

  // ---- Kept pictures ----------------------------------------------------------------------
  /// Whether pictures can be drawn and shown now (inside a frame, with a mapping of one unit
  /// to a pixel, and not while a picture is being drawn).
  virtual bool CanKeepPictures() { return false; }
  /// Sends the drawing that follows into `picture` instead of the frame, until EndPicture.
  /// The picture holds the area (0, 0) to (width, height) at the current origin and a margin
  /// of kPictureMargin around it. False: nothing changed, draw directly.
  virtual bool BeginPicture(KeptPicture& /*picture*/, int /*width*/, int /*height*/) {
    return false;
  }
  /// Ends the picture and shows it in the frame. False when the drawing reached beyond the
  /// picture's area or could not be kept: then nothing was shown and the caller draws the
  /// same calls directly.
  virtual bool EndPicture() { return false; }
  /// Shows `picture` in the frame as it was drawn. False when it cannot be shown here (never
  /// drawn, drawn at another place, lost with its context): draw it again.
  virtual bool ShowPicture(KeptPicture& /*picture*/) { return false; }

  // ---- Kept line coverage -----------------------------------------------------------------
  /// An empty coverage of the area (0, 0) to (width, height), with the margin, at the current
  /// origin. False when coverages cannot be kept here.
  virtual bool ResetCoverage(KeptCoverage& /*coverage*/, int /*width*/, int /*height*/) {
    return false;
  }
  /// Adds the pixels each strip of `added` lights and takes out those of `removed` (strips
  /// added before), each strip interleaved points as DrawLineStrip takes them, at line width 1.
  /// Only at the place the coverage was reset at; false (the coverage then holds nothing
  /// usable) elsewhere or when a strip reaches beyond its area.
  virtual bool ChangeCoverage(KeptCoverage& /*coverage*/,
                              const std::vector<std::span<const int>>& /*added*/,
                              const std::vector<std::span<const int>>& /*removed*/) {
    return false;
  }
  /// Draws every pixel that some strip of `coverage` lights in `color` at `depth`: the pixels,
  /// colours and depths that drawing all its strips there (DrawLineStrip, width 1, alpha 1)
  /// would give. False, with nothing drawn, where it cannot.
  virtual bool ShowCoverage(KeptCoverage& /*coverage*/, int /*depth*/, ColorRef /*color*/) {
    return false;
  }

  /// For KeptHandle: gives its slot back.
  virtual void Release(KeptHandle& /*handle*/) {}

  /// Pixels of margin a picture or coverage holds around its area.
  static constexpr int kPictureMargin = 24;
};
