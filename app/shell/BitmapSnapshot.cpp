/*
 * Saves the drawing surface as a bitmap in a fixed order. It grabs the framebuffer as 32-bit RGB,
 * describes it with CreateBitmapInfo and copies its pixels. It then asks for a path, encodes the
 * file and writes it through SaveFileSafely. Each failure shows an error box and returns false; a
 * cancelled dialog returns false silently.
 */
#include "shell/BitmapSnapshot.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <QImage>

#include "commands/ConfigFileProcessor.h"
#include "platform/UiServices.h"
#include "shell/CanvasWidget.h"
#include "shell/BmpWriter.h"
#include "text/KorText.h"

bool SaveDisplayToBitmap(CanvasWidget& surface, UiServices& ui) {
  // The picture is the one taken before the dialog opens.
  const QImage frame = surface.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const std::optional<BitmapInfo> info = CreateBitmapInfo(frame.width(), frame.height(), 1, 32);
  if (!info) {
    ui.ShowMessage(
        L"Unable to create .bmp file; windows error:" + Korvantis::Text::FormatInt(EINVAL),
        kFrameworkTitle, MessageIcon::Error);
    return false;
  }
  // Rows are copied one by one through constScanLine, so the vector holds exactly width x height
  // packed pixels whatever the image's bytes per line.
  std::vector<uint32_t> pixels(static_cast<std::size_t>(frame.width()) * frame.height());
  for (int y = 0; y < frame.height(); ++y) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * frame.width(), frame.constScanLine(y),
                static_cast<std::size_t>(frame.width()) * 4);
  }

  FileDialogRequest request;
  request.title = kBitmapDialogTitle;
  request.filter = kBitmapDialogFilter;
  request.defaultExtension = L".bmp";
  const std::optional<std::wstring> path = ui.GetSaveFileName(request);
  if (!path) return false;

  const std::vector<uint8_t> file = EncodeBitmapFile(*info, pixels);
  const std::wstring reason =
      SaveFileSafely(*path, std::string(reinterpret_cast<const char*>(file.data()), file.size()));
  // An empty reason means the write succeeded.
  if (!reason.empty()) {
    ui.ShowMessage(L"Unable to write the bitmap file " + *path + L": " + reason, kFrameworkTitle,
                   MessageIcon::Error);
    return false;
  }
  return true;
}
