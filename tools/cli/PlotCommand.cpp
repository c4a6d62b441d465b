// The picture of a recording: one bar per frame (video frames when there are
// any, otherwise every frame) in arrival order, as tall as its payload; key
// frames marked on top; sequence gaps as dashed lines; damage as bands. The
// axis under them tells the local time, or the seconds from the start for
// formats without a wall clock.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "ElapsedClock.h"
#include "OutputFile.h"
#include "Recording.h"

namespace cli {

namespace {

struct Bar {
  uint32_t size;
  bool key;
  bool gap;
  bool flagged;
  std::string time;  // of day, or the seconds from the start; empty: none
  uint64_t offset;
};

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// The time axis's label of a frame: its local time of day, or its seconds
// from the start for formats without a wall clock.
std::string TimeLabel(const FSX_FrameInfo& f, const RowTime& t) {
  if (!t.wallClock) return t.elapsed ? ElapsedText(*t.elapsed) : std::string();
  const std::string time = FrameTime(f);
  return time.empty() ? time : time.substr(11);
}

}  // namespace

int RunPlot(const PlotOptions& o) {
  RefuseToReplace(o.output, o.force);
  Recording recording(o.file);
  ElapsedClock clock(recording);
  bool wallClock = true;
  std::vector<Bar> video, all;
  std::vector<size_t> damageAtVideo, damageAtAll;  // bar positions before which damage lies
  recording.Read([&](const Frame& frame) {
    const FSX_FrameInfo& f = frame.info;
    const RowTime t = clock.Next(frame);
    wallClock = t.wallClock;
    if (f.MediaType == FSX_MEDIA_DAMAGED) {
      damageAtVideo.push_back(video.size());
      damageAtAll.push_back(all.size());
      return;
    }
    Bar b{f.ErrorFlags == FSX_ERR_NO_PAYLOAD ? 0 : f.PayloadLength,
          f.MediaType == FSX_MEDIA_VIDEO && f.SubType == 0 && f.ErrorFlags != FSX_ERR_NO_PAYLOAD,
          (f.ErrorFlags & FSX_ERR_SEQUENCE) != 0 && f.ErrorFlags != FSX_ERR_NO_PAYLOAD,
          f.ErrorFlags != 0, TimeLabel(f, t), frame.offset};
    if (f.MediaType == FSX_MEDIA_VIDEO) video.push_back(b);
    all.push_back(b);
  });
  bool videoOnly = !video.empty();
  const std::vector<Bar>& bars = videoOnly ? video : all;
  std::vector<size_t> damage = videoOnly ? damageAtVideo : damageAtAll;
  ByteRange tail = recording.Tail();
  if (tail.length || !recording.Unrecognised().empty()) damage.push_back(bars.size());

  const double width = 1000, height = 420, left = 70, right = 20, top = 40, bottom = 60;
  const double plotW = width - left - right, plotH = height - top - bottom;
  uint32_t maxSize = 1;
  for (const Bar& b : bars) maxSize = std::max(maxSize, b.size);
  size_t n = std::max<size_t>(bars.size(), 1);
  double step = plotW / static_cast<double>(n);
  auto x = [&](size_t i) { return left + step * static_cast<double>(i); };
  auto y = [&](uint32_t size) { return top + plotH - plotH * size / maxSize; };

  std::string svg;
  svg += fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n",
      width, height);
  svg += "<style>.bar{fill:#4a78b5}.bar.flagged{fill:#d08a2c}.key{fill:#1b9e3a}"
         ".gap{stroke:#c0392b;stroke-width:1.5;stroke-dasharray:4 3}.damage{fill:#c0392b;fill-opacity:0.25}"
         ".axis{stroke:#333;stroke-width:1}</style>\n";
  svg += fmt::format("<title>{}</title>\n", Escape(recording.Name()));
  svg += fmt::format("<rect x=\"0\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"white\"/>\n", width, height);
  svg += fmt::format("<text x=\"{}\" y=\"20\" font-size=\"14\">{}: {} {} frames, {}</text>\n", left,
                     Escape(recording.Name()), bars.size(), videoOnly ? "video" : "", 
                     FormatName(recording.StreamType(), recording.Kind()));
  // Axes with the largest size and a few times.
  svg += fmt::format("<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>\n", left, top, top + plotH);
  svg += fmt::format("<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\"/>\n", left, top + plotH,
                     left + plotW);
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{} B</text>\n", left - 4, top + 4, maxSize);
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">0</text>\n", left - 4, top + plotH);
  for (int t = 0; t < 5 && !bars.empty(); ++t) {
    size_t i = (bars.size() - 1) * static_cast<size_t>(t) / 4;
    std::string label = bars[i].time.empty() ? fmt::format("#{}", i) : bars[i].time;
    svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n", x(i) + step / 2,
                       top + plotH + 16, Escape(label));
  }
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">frames in order ({})</text>\n",
                     left + plotW / 2, top + plotH + 34,
                     bars.empty() || bars[0].time.empty() ? "index" : wallClock ? "local time" : "seconds from the start");
  for (size_t d : damage)
    svg += fmt::format("<rect class=\"damage\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>damage</title></rect>\n",
                       x(d) - std::max(step / 2, 2.0), top, std::max(step, 4.0), plotH);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    double bx = x(i), by = y(b.size);
    svg += fmt::format("<rect class=\"bar{}\" x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\">"
                       "<title>offset {}: {} bytes</title></rect>\n",
                       b.flagged ? " flagged" : "", bx, by, std::max(step * 0.8, 0.5), top + plotH - by, b.offset,
                       b.size);
    if (b.gap)
      svg += fmt::format("<line class=\"gap\" x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", bx, top,
                         top + plotH);
    if (b.key)
      svg += fmt::format("<circle class=\"key\" cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"3\"/>\n", bx + step * 0.4, by - 5);
  }
  // Legend.
  double ly = height - 12;
  svg += fmt::format("<circle class=\"key-legend\" fill=\"#1b9e3a\" cx=\"{}\" cy=\"{}\" r=\"3\"/>"
                     "<text x=\"{}\" y=\"{}\">key frame</text>\n", left, ly - 4, left + 8, ly);
  svg += fmt::format("<line stroke=\"#c0392b\" stroke-dasharray=\"4 3\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>"
                     "<text x=\"{}\" y=\"{}\">sequence gap</text>\n", left + 90, ly - 10, left + 90, ly + 2, left + 96, ly);
  svg += fmt::format("<rect fill=\"#c0392b\" fill-opacity=\"0.25\" x=\"{}\" y=\"{}\" width=\"10\" height=\"10\"/>"
                     "<text x=\"{}\" y=\"{}\">damaged bytes</text>\n", left + 200, ly - 9, left + 214, ly);
  svg += fmt::format("<rect fill=\"#d08a2c\" x=\"{}\" y=\"{}\" width=\"10\" height=\"10\"/>"
                     "<text x=\"{}\" y=\"{}\">flagged frame</text>\n", left + 310, ly - 9, left + 324, ly);
  svg += "</svg>\n";

  RefuseToReplace(o.output, o.force);  // one made while the recording was read
  std::FILE* out = std::fopen(o.output.c_str(), "wb");
  if (!out) throw Failure(kExitInput, o.output + ": cannot create: " + std::strerror(errno));
  bool ok = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) throw Failure(kExitInput, o.output + ": write failed");
  fmt::print("{}: {} frames, {} key frames\n", o.output, bars.size(),
             std::count_if(bars.begin(), bars.end(), [](const Bar& b) { return b.key; }));
  return kExitClean;
}

}  // namespace cli
