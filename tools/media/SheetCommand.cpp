// framesift sheet IN -o sheet.png: a contact sheet of key pictures spread
// over the recording, each with its time under it.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "hosts/commands/MediaOptions.h"
#include "hosts/core/Failure.h"
#include "hosts/core/InputFile.h"
#include "tools/media/Caption.h"
#include "tools/media/MediaReader.h"
#include "tools/media/PictureDecoder.h"

namespace media {

using namespace hosts;

namespace {

constexpr int kMargin = 8;
constexpr uint8_t kBackground = 24, kText = 235;

struct Cell {
  Image image;
  std::string caption;
};

// The ways to write a caption, most complete first: on one line; a date
// and a time on two lines, then without the milliseconds, then the time of
// day alone, then its hours and minutes above its seconds; seconds without
// their unit, then without their fraction.
std::vector<std::vector<std::string>> Forms(const std::string& caption) {
  std::vector<std::vector<std::string>> forms = {{caption}};
  const size_t space = caption.find(' ');
  if (space == std::string::npos) return forms;
  const std::string first = caption.substr(0, space), second = caption.substr(space + 1);
  if (second.find(':') != std::string::npos) {  // "2024-03-09 14:30:10.000"
    const std::string whole = second.substr(0, second.find('.'));
    forms.push_back({first, second});
    forms.push_back({first, whole});
    forms.push_back({whole});
    if (whole.size() > 5) forms.push_back({whole.substr(0, 5), whole.substr(5)});
  } else {  // "10.440 s"
    forms.push_back({first});
    forms.push_back({first.substr(0, first.find('.'))});
  }
  return forms;
}

bool Fits(const std::vector<std::string>& lines, int scale, int width) {
  for (const std::string& l : lines)
    if (static_cast<int>(l.size()) * kCaptionAdvance * scale - scale > width) return false;
  return true;
}

// Keeps cells from a stream of key pictures of unknown length, spread over
// it: every stride-th is kept; when twice as many as the sheet needs are
// kept, every other one goes and the stride doubles.
class Spread {
 public:
  explicit Spread(size_t cells) : m_cells(cells) {}
  // Whether the next key picture is one to keep.
  bool Wanted() { return m_seen++ % m_stride == 0; }
  void Keep(Cell cell) {
    m_kept.push_back(std::move(cell));
    if (m_kept.size() <= 2 * m_cells) return;
    for (size_t i = 1; 2 * i < m_kept.size(); ++i) m_kept[i] = std::move(m_kept[2 * i]);
    m_kept.resize((m_kept.size() + 1) / 2);
    m_stride *= 2;
  }
  // The first and the last kept, and the others evenly between.
  std::vector<Cell> Take() {
    std::vector<Cell> sheet;
    const size_t n = m_kept.size();
    for (size_t i = 0; i < std::min(m_cells, n); ++i)
      sheet.push_back(std::move(m_kept[n <= m_cells || m_cells == 1 ? i : i * (n - 1) / (m_cells - 1)]));
    return sheet;
  }

 private:
  size_t m_cells;
  std::vector<Cell> m_kept;
  uint64_t m_seen = 0, m_stride = 1;
};

}  // namespace

int RunSheet(const SheetOptions& o) {
  NeedFile(o.input, "sheet");
  Image::CheckName(o.output, o.force);
  MediaReader reader(o.input, {});
  Spread spread(static_cast<size_t>(o.columns) * static_cast<size_t>(o.rows));
  PictureDecoder decoder;
  reader.Read(
      [&](const Picture& p) {
        if (!p.key) return;
        if (!spread.Wanted()) {
          decoder.Remember(p.codec, p.data, p.size);
          return;
        }
        Cell cell;
        if (!decoder.Decode(p.codec, p.data, p.size, o.width, &cell.image)) return;
        cell.caption = reader.TimeText(p);
        spread.Keep(std::move(cell));
      },
      [](const AudioPacket&) {});
  std::vector<Cell> sheet = spread.Take();
  if (sheet.empty()) throw Failure(kExitInput, reader.Source().Name() + ": no key picture decodes");

  // One way to write the captions for every cell: the most complete one
  // that fits under each (at twice the size where every caption fits so on
  // one line); past the last, the characters that do not fit are left out.
  int cellHeight = 0, scale = 2;
  size_t form = 0;
  for (const Cell& c : sheet) {
    cellHeight = std::max(cellHeight, c.image.height);
    const auto forms = Forms(c.caption);
    if (!Fits(forms[0], 2, o.width)) scale = 1;
    size_t f = 0;
    while (f + 1 < forms.size() && !Fits(forms[f], 1, o.width)) ++f;
    form = std::max(form, f);
  }
  if (form) scale = 1;
  size_t lines = 1;
  for (const Cell& c : sheet) {
    const auto forms = Forms(c.caption);
    lines = std::max(lines, forms[std::min(form, forms.size() - 1)].size());
  }
  const int line = kCaptionHeight * scale + 2;
  const int band = static_cast<int>(lines) * line - 2 + 2 * 4;
  const int columns = static_cast<int>(std::min<size_t>(static_cast<size_t>(o.columns), sheet.size()));
  const int rows = static_cast<int>((sheet.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
  Image out(kMargin + columns * (o.width + kMargin), kMargin + rows * (cellHeight + band + kMargin), kBackground);
  for (size_t i = 0; i < sheet.size(); ++i) {
    const int x = kMargin + static_cast<int>(i % static_cast<size_t>(columns)) * (o.width + kMargin);
    const int y = kMargin + static_cast<int>(i / static_cast<size_t>(columns)) * (cellHeight + band + kMargin);
    out.Paste(sheet[i].image, x, y);
    const auto forms = Forms(sheet[i].caption);
    const std::vector<std::string>& text = forms[std::min(form, forms.size() - 1)];
    for (size_t k = 0; k < text.size(); ++k)
      DrawCaption(out, x, y + cellHeight + 4 + static_cast<int>(k) * line, text[k], scale, kText, o.width);
  }
  out.Write(o.output, o.force);
  fmt::print("{}: {}x{}, {} key pictures, {} .. {}\n", o.output, out.width, out.height, sheet.size(),
             sheet.front().caption, sheet.back().caption);
  return kExitClean;
}

}  // namespace media
