#pragma once
// The baseline the drawing benchmarks compare a frame with: the same calls, recorded once by
// RecordingPrimitives, their vertices, colours and glyph bytes precomputed, and issued straight
// to OpenGL in one block, in the forms PlotOpenGl uses (immediate mode; vertex arrays for the
// dots and line strips; text from the glyph display lists). Header-only, for the benchmarks.

#include <GL/gl.h>

#include <string>
#include <vector>

#include "render/GlyphFont.h"
#include "render/PlotOpenGl.h"
#include "render/RecordingPrimitives.h"

namespace KorBench {

/// One recorded call, ready for raw OpenGL.
struct RawCall {
  DrawCall::Kind kind;
  float r, g, b, alpha, size;
  int depth;
  std::vector<int> xy;  // interleaved vertices (viewport: x, y, width, height)
  std::string glyphs;   // text: the bytes DrawText would send
};

inline std::vector<RawCall> PrepareRawBlock(const std::vector<DrawCall>& calls) {
  std::vector<RawCall> out;
  for (const DrawCall& c : calls) {
    RawCall raw{c.kind, 0, 0, 0, c.alpha, c.size, c.depth, {}, {}};
    PlotOpenGl::ColorRefToRgb(c.color, raw.r, raw.g, raw.b);
    if (c.kind == DrawCall::Kind::Viewport) {
      raw.xy = {c.xs[0], c.ys[0], c.xs[1], c.ys[1]};  // x, y, width, height
    } else if (c.kind == DrawCall::Kind::Ortho) {
      raw.xy = {c.xs[0], c.xs[1], c.ys[0], c.ys[1]};  // left, right, bottom, top
    } else {
      for (std::size_t i = 0; i < c.xs.size() && i < c.ys.size(); ++i) {
        raw.xy.push_back(c.xs[i]);
        raw.xy.push_back(c.ys[i]);
      }
    }
    if (c.kind == DrawCall::Kind::Text) raw.glyphs = ToGlyphCodes(c.text);
    out.push_back(std::move(raw));
  }
  return out;
}

/// Issues the block; text through the display lists from `listBase`.
inline void ReplayRawBlock(const std::vector<RawCall>& calls, unsigned listBase) {
  for (const RawCall& c : calls) {
    switch (c.kind) {
      case DrawCall::Kind::BeginScene:
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        break;
      case DrawCall::Kind::Viewport: glViewport(c.xy[0], c.xy[1], c.xy[2], c.xy[3]); break;
      case DrawCall::Kind::Ortho:
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(c.xy[0], c.xy[1], c.xy[2], c.xy[3], 0.0, 20.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        break;
      case DrawCall::Kind::Translate: glTranslated(c.xy[0], c.xy[1], 0.0); break;
      case DrawCall::Kind::FilledRect:
      case DrawCall::Kind::Line: {
        glColor4f(c.r, c.g, c.b, c.alpha);
        if (c.kind == DrawCall::Kind::Line) glLineWidth(c.size);
        glBegin(c.kind == DrawCall::Kind::FilledRect ? GL_POLYGON : GL_LINES);
        for (std::size_t i = 0; i + 1 < c.xy.size(); i += 2)
          glVertex3i(c.xy[i], c.xy[i + 1], c.depth);
        glEnd();
        break;
      }
      case DrawCall::Kind::Points:
      case DrawCall::Kind::LineStrip:
        glColor4f(c.r, c.g, c.b, c.alpha);
        if (c.kind == DrawCall::Kind::Points)
          glPointSize(c.size);
        else
          glLineWidth(c.size);
        if (c.xy.empty()) break;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_INT, 0, c.xy.data());
        glPushMatrix();
        glTranslated(0.0, 0.0, c.depth);
        glDrawArrays(c.kind == DrawCall::Kind::Points ? GL_POINTS : GL_LINE_STRIP, 0,
                     static_cast<GLsizei>(c.xy.size() / 2));
        glPopMatrix();
        glDisableClientState(GL_VERTEX_ARRAY);
        break;
      case DrawCall::Kind::Text:
        glColor3f(c.r, c.g, c.b);
        glRasterPos3i(c.xy[0], c.xy[1], c.depth);
        glPushAttrib(GL_LIST_BIT);
        glListBase(listBase);
        glCallLists(static_cast<GLsizei>(c.glyphs.size()), GL_UNSIGNED_BYTE, c.glyphs.data());
        glPopAttrib();
        break;
    }
  }
}

}  // namespace KorBench
