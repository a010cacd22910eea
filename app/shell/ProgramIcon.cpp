/*
 * Paints the program icon in code: eight green bars rising from the bottom of a black square, with
 * a light vertical line through the middle. The icon is drawn separately at 16, 32, 48 and 64
 * pixels and gathered into one QIcon.
 */
#include "shell/ProgramIcon.h"

#include <array>

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap PaintIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::black);
  QPainter painter(&pixmap);
  // A peri-event histogram: a flat base with a peak after the trigger.
  constexpr std::array<int, 8> kBars{3, 3, 4, 3, 9, 12, 6, 4};
  const double barWidth = size / static_cast<double>(kBars.size());
  // The tallest bar (12 units) fills 80% of the side. At 32 px a unit is about 2.13 px, so that
  // bar is 25.6 px tall, and each bar leaves a 1 px gap.
  const double unit = size * 0.8 / 12.0;
  for (std::size_t i = 0; i < kBars.size(); ++i) {
    const double height = kBars[i] * unit;
    painter.fillRect(QRectF(i * barWidth, size - height, barWidth - size / 32.0, height),
                     QColor(0, 255, 0));
  }
  painter.setPen(QColor(0xEE, 0xEE, 0xEE));
  painter.drawLine(QPointF(size * 0.5, 0), QPointF(size * 0.5, size));
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(PaintIcon(size));
  return icon;
}
