#pragma once
// The OpenGL side of kept pictures and line coverages (DrawingPrimitives::BeginPicture and
// ResetCoverage), used by PlotOpenGl.
//
// Why a kept picture shows exactly what drawing its calls again would show:
// - Place. Where a line or point lands depends on floating-point rounding that changes with
//   its position in the window, so a picture is drawn with the frame's own viewport,
//   projection and translation into a scratch framebuffer of the frame's size and formats, and
//   then its area is copied into storage of that area's size. It is shown again only at the
//   same place (Placement); anywhere else it is drawn again.
// - Order. Shown, the picture is copied (colour and depth) where nothing was drawn before it
//   in the frame: the frame still holds its cleared values there, and so does the picture
//   wherever its content did not draw (it was cleared to the frame's values). Where earlier
//   drawing may lie (DrawnRegions), it is drawn through the depth test instead, one pass per
//   depth the picture used: each pixel whose depth is that depth's becomes a fragment at that
//   depth with the picture's colour. With the less-or-equal test that leaves what the content
//   itself, drawn there and then, would have left.
// - Coverage. A line coverage counts, per pixel of its area, the strips that light it (added
//   and removed in a float scratch at the frame's place, then summed into the coverage's own
//   storage); shown, every pixel with a count above 0 becomes one fragment of the strips'
//   colour at their depth: what drawing all the strips in one colour at one depth leaves.
//
// Needs OpenGL 3.0 (framebuffer objects, blits, float targets, GLSL 1.30). Threads: UI thread
// with the context current.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ColorRef.h"
#include "render/DrawnRegions.h"

class PictureKeeper {
 public:
  /// How model coordinates reach window pixels now: window = model + offset, when the
  /// projection maps one unit to one pixel; and the depth of a vertex at depth z, 0..1.
  struct Mapping {
    bool oneToOne = false;
    int offsetX = 0;
    int offsetY = 0;
    float depthScale = 0;  ///< window depth = depthScale x z + depthBias
    float depthBias = 0;
  };
  /// Everything the pixels of a picture depend on besides its calls.
  struct Placement {
    int viewport[4] = {};
    float projection[16] = {};
    int translateX = 0, translateY = 0;
    int frameWidth = 0, frameHeight = 0;
    unsigned frameFormat = 0;  ///< the frame's depth format (another one changes the pixels)
    bool operator==(const Placement&) const = default;
  };

  PictureKeeper();
  ~PictureKeeper();
  PictureKeeper(const PictureKeeper&) = delete;
  PictureKeeper& operator=(const PictureKeeper&) = delete;

  /// With a (new) context current: forgets every name of an earlier one and compiles the
  /// shaders. False when this OpenGL cannot keep pictures.
  bool Setup();
  /// Forgets every name (their context is gone) and every slot's content.
  void ForgetContext();
  bool IsSetUp() const { return mSetUp; }

  /// At the start of a frame (its framebuffer bound for drawing, the viewport over all of it):
  /// takes the frame's size, formats and cleared values. False: no pictures in this frame.
  bool BeginFrame();
  bool FrameUsable() const { return mFrameUsable; }
  /// The frame's pixels, window coordinates.
  PixelRect FrameRect() const { return {0, 0, mFrameWidth, mFrameHeight}; }

  // ---- Slots ------------------------------------------------------------------------------
  int NewPictureSlot();
  int NewCoverageSlot();
  /// The slot's storage goes at the next frame (the context may not be current now).
  void FreePictureSlot(int slot);
  void FreeCoverageSlot(int slot);

  // ---- Pictures ---------------------------------------------------------------------------
  /// Binds the scratch for drawing and clears `area` (window) to the frame's cleared values.
  bool BeginPicture(const PixelRect& area);
  /// Ends the drawing of picture `slot`, which reached `reach` (window pixels in the frame) at
  /// depths `levels` (bit k: depth -k) at `placement`: keeps it and shows it over `drawn`.
  /// False when nothing could be kept or shown (the frame is bound again anyway).
  bool EndPicture(int slot, const RectList& reach, uint32_t levels, const Placement& placement,
                  const Mapping& mapping, const DrawnRegions& drawn);
  /// Ends the drawing of picture `slot` without keeping it (it cannot be shown).
  void CancelPicture(int slot);
  /// Shows picture `slot` over `drawn` when it was drawn at `placement`; the pixels it covers
  /// in `shown`.
  bool ShowPicture(int slot, const Placement& placement, const Mapping& mapping,
                   const DrawnRegions& drawn, RectList& shown);

  // ---- Line coverages ---------------------------------------------------------------------
  /// Empties coverage `slot` over `area` (window) at `placement`.
  bool ResetCoverage(int slot, const PixelRect& area, const Placement& placement);
  /// Adds the strips `added` and takes out the strips `removed` (model coordinates, lit as
  /// DrawLineStrip lights them), which together reach `reach` (window). False (the coverage
  /// is then unusable) at another placement or when the reach leaves the coverage's area.
  bool ChangeCoverage(int slot, const std::vector<std::span<const int>>& added,
                      const std::vector<std::span<const int>>& removed, const PixelRect& reach,
                      const Placement& placement);
  /// Draws the covered pixels in `color` at `depth` into what is bound; the area in `shown`.
  bool ShowCoverage(int slot, int depth, ColorRef color, const Placement& placement,
                    const Mapping& mapping, PixelRect& shown);

 private:
  struct Storage;
  struct PictureSlot;
  struct CoverageSlot;
  struct DepthFormat;

  bool EnsureScratch();
  bool EnsureCountScratch();
  void DeleteFreed();
  /// Draws a window rectangle as a quad at depth z through the current matrices.
  void DrawWindowQuad(const PixelRect& rect, const Mapping& mapping, float z) const;
  bool Composite(const PictureSlot& slot, const Mapping& mapping, const DrawnRegions& drawn);

  bool mSetUp = false;
  bool mFrameUsable = false;
  unsigned mFrameFramebuffer = 0;
  unsigned mFrameReadFramebuffer = 0;
  int mFrameWidth = 0, mFrameHeight = 0;
  unsigned mFrameDepthFormat = 0;
  float mClearColor[4] = {};
  double mClearDepth = 1.0;

  unsigned mCompositeProgram = 0;
  int mCompositeOrigin = -1, mCompositeLevel = -1;
  unsigned mSumProgram = 0;
  int mSumOffset = -1;
  unsigned mCoverageProgram = 0;
  int mCoverageOrigin = -1, mCoverageColor = -1;

  struct Target {
    unsigned framebuffer = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    unsigned depthFormat = 0;
  };
  Target mScratch;       ///< the frame's size and formats: pictures are drawn here
  Target mCountScratch;  ///< the frame's size, one float a pixel: strips are counted here

  std::vector<PictureSlot> mPictures;
  std::vector<CoverageSlot> mCoverages;
  std::vector<unsigned> mFreedTextures;
  std::vector<unsigned> mFreedFramebuffers;
};
