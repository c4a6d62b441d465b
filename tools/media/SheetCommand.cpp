// framesift sheet IN -o sheet.png: a contact sheet of key pictures spread
// over the recording, each with its time under it.
#include <fmt/format.h>

#include <vector>

#include "Caption.h"
#include "Cli.h"
#include "MediaOptions.h"
#include "MediaReader.h"
#include "PictureDecoder.h"

namespace cli::media {

namespace {
constexpr int kMargin = 8;
constexpr uint8_t kBackground = 24, kText = 235;
}  // namespace

int RunSheet(const SheetOptions& o) {
  NeedFile(o.input, "sheet");
  MediaReader reader(o.input, {});
  // Key pictures spread over the recording in one pass: every stride-th is
  // decoded and kept (as a small picture); when twice as many as the sheet
  // needs are kept, every other one goes and the stride doubles.
  const size_t cells = static_cast<size_t>(o.columns) * static_cast<size_t>(o.rows);
  struct Cell {
    Image image;
    std::string caption;
  };
  std::vector<Cell> kept;
  PictureDecoder decoder;
  uint64_t keys = 0, stride = 1;
  reader.Read(
      [&](const Picture& p) {
        if (!p.key) return;
        if (keys++ % stride) {
          decoder.Remember(p.codec, p.data, p.size);
          return;
        }
        Cell cell;
        if (!decoder.Decode(p.codec, p.data, p.size, o.width, &cell.image)) return;
        cell.caption = reader.TimeText(p);
        kept.push_back(std::move(cell));
        if (kept.size() <= 2 * cells) return;
        for (size_t i = 0; 2 * i < kept.size(); ++i) kept[i] = std::move(kept[2 * i]);
        kept.resize((kept.size() + 1) / 2);
        stride *= 2;
      },
      [](const AudioPacket&) {});
  std::vector<Cell> sheet;
  for (size_t i = 0; i < std::min(cells, kept.size()); ++i)
    // The first and the last kept among them, and the others evenly between.
    sheet.push_back(std::move(kept[kept.size() <= cells || cells == 1 ? i : i * (kept.size() - 1) / (cells - 1)]));
  if (sheet.empty()) throw Failure(kExitInput, reader.Source().Name() + ": no key picture decodes");

  int cellHeight = 0;
  for (const Cell& c : sheet) cellHeight = std::max(cellHeight, c.image.height);
  const int scale = o.width >= 2 * kCaptionAdvance * 24 ? 2 : 1;
  const int band = kCaptionHeight * scale + 2 * 4;
  const int columns = static_cast<int>(std::min<size_t>(static_cast<size_t>(o.columns), sheet.size()));
  const int rows = static_cast<int>((sheet.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
  Image out(kMargin + columns * (o.width + kMargin), kMargin + rows * (cellHeight + band + kMargin), kBackground);
  for (size_t i = 0; i < sheet.size(); ++i) {
    const int x = kMargin + static_cast<int>(i % static_cast<size_t>(columns)) * (o.width + kMargin);
    const int y = kMargin + static_cast<int>(i / static_cast<size_t>(columns)) * (cellHeight + band + kMargin);
    out.Paste(sheet[i].image, x, y);
    DrawCaption(out, x, y + cellHeight + 4, sheet[i].caption, scale, kText);
  }
  out.WritePng(o.output);
  fmt::print("{}: {}x{}, {} key pictures\n", o.output, out.width, out.height, sheet.size());
  return kExitClean;
}

}  // namespace cli::media
