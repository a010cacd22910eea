/*
 * Tracks where drawing has landed as rectangles and splits an area by them. RectList::Add merges
 * each new rectangle until no two stored ones overlap, and caps the list at kMost by making the
 * cheapest join. DrawnRegions unions notes into an open run and closes it on EndRun. SplitArea
 * grids an area along the noted edges that lie inside it.
 */
#include "render/DrawnRegions.h"

namespace {
long long Area(const PixelRect& r) {
  // Width times height in 64 bits: with All() each side is near INT_MAX, so an int product would
  // overflow.
  return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}
bool Overlap(const PixelRect& a, const PixelRect& b) { return !a.Intersect(b).Empty(); }
}  // namespace

void RectList::Add(PixelRect rect) {
  if (rect.Empty()) return;
  // A join can grow the rectangle onto ones already passed, so the scan restarts after each join;
  // breaking right after the erase keeps the index valid.
  for (;;) {
    // Joined with every rectangle it overlaps, until it overlaps none.
    bool joined = false;
    for (std::size_t i = 0; i < mRects.size(); ++i) {
      if (!Overlap(mRects[i], rect)) continue;
      rect = rect.Union(mRects[i]);
      mRects.erase(mRects.begin() + static_cast<std::ptrdiff_t>(i));
      joined = true;
      break;
    }
    if (joined) continue;
    if (mRects.size() < kMost) {
      mRects.push_back(rect);
      return;
    }
    // Too many: the one whose join with it wastes least area takes it.
    std::size_t best = 0;
    long long bestWaste = -1;
    for (std::size_t i = 0; i < mRects.size(); ++i) {
      // Example: stored [0,10)x[0,10) and new [20,30)x[0,10) both have area 100; their union has
      // area 300, so the waste is 100.
      const long long waste = Area(mRects[i].Union(rect)) - Area(mRects[i]) - Area(rect);
      if (bestWaste < 0 || waste < bestWaste) best = i, bestWaste = waste;
    }
    // The joined rectangle may now overlap others, so the loop runs again; the list is now one
    // short of kMost, so the loop ends with a push.
    rect = rect.Union(mRects[best]);
    mRects.erase(mRects.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

PixelRect RectList::Bounds() const {
  PixelRect bounds;
  for (const PixelRect& r : mRects) bounds = bounds.Union(r);
  return bounds;
}

RectList RectList::Clipped(const PixelRect& clip) const {
  RectList clipped;
  for (const PixelRect& r : mRects) {
    const PixelRect c = r.Intersect(clip);
    // The kept pieces still overlap none of each other, since Add never stores two overlapping
    // rectangles.
    if (!c.Empty()) clipped.mRects.push_back(c);
  }
  return clipped;
}

void DrawnRegions::Clear() {
  mClosed.clear();
  mRun = {};
}

void DrawnRegions::Note(const PixelRect& rect) { mRun = mRun.Union(rect); }

void DrawnRegions::EndRun() {
  if (mRun.Empty()) return;
  mClosed.push_back(mRun);
  mRun = {};
}

std::vector<PixelRect> DrawnRegions::Rects() const {
  std::vector<PixelRect> rects = mClosed;
  if (!mRun.Empty()) rects.push_back(mRun);
  return rects;
}

DrawnRegions::Split DrawnRegions::SplitArea(const PixelRect& area) const {
  Split split;
  if (area.Empty()) return split;
  std::vector<PixelRect> overlaps;
  const auto overlap = [&](const PixelRect& r) {
    const PixelRect o = r.Intersect(area);
    if (!o.Empty()) overlaps.push_back(o);
  };
  for (const PixelRect& r : mClosed) overlap(r);
  overlap(mRun);
  if (overlaps.empty()) {
    split.clean.push_back(area);
    return split;
  }
  // A grid from every edge inside the area; each cell is wholly inside or outside every
  // overlap. Cells of one kind side by side in a band are joined.
  std::vector<int> xs{area.x0, area.x1};
  std::vector<int> ys{area.y0, area.y1};
  for (const PixelRect& o : overlaps) {
    xs.insert(xs.end(), {o.x0, o.x1});
    ys.insert(ys.end(), {o.y0, o.y1});
  }
  for (std::vector<int>* edges : {&xs, &ys}) {
    std::sort(edges->begin(), edges->end());
    edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  }
  // Example: area [0,10)x[0,10) with one overlap [3,6)x[0,4) gives xs {0,3,6,10} and ys {0,4,10};
  // band [0,4) yields clean [0,3), touched [3,6) and clean [6,10), and band [4,10) yields one
  // clean [0,10).
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    std::size_t i = 0;
    while (i + 1 < xs.size()) {
      const auto touchedAt = [&](std::size_t column) {
        const PixelRect cell{xs[column], ys[j], xs[column + 1], ys[j + 1]};
        return std::any_of(overlaps.begin(), overlaps.end(),
                           [&](const PixelRect& o) { return o.Contains(cell); });
      };
      const bool touched = touchedAt(i);
      std::size_t end = i + 1;
      while (end + 1 < xs.size() && touchedAt(end) == touched) ++end;
      (touched ? split.touched : split.clean).push_back({xs[i], ys[j], xs[end], ys[j + 1]});
      i = end;
    }
  }
  return split;
}
