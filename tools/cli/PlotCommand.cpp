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

#include "hosts/core/ElapsedClock.h"
#include "hosts/core/Failure.h"
#include "hosts/core/FileNames.h"
#include "hosts/core/OutputFile.h"
#include "hosts/core/Recording.h"
#include "hosts/report/JsonText.h"
#include "tools/cli/Commands.h"

namespace cli {

using namespace hosts;

namespace {

struct Bar {
  uint32_t size;
  bool key;
  bool gap;
  bool flagged;
  std::string time;  // of day, or the seconds from the start; empty: none
  uint64_t offset;
  bool damageBefore = false;  // damage lies before it (or among its frames)
};

// The bars of a series of frames: one per frame, but never more than
// kMost, so that memory and the picture stay small on any recording: past
// that, neighbouring bars join in pairs and each stands for twice as many
// frames (the largest, a key frame, a gap or a flag among them shows; its
// time and offset are its first frame's).
class Bars {
 public:
  static constexpr size_t kMost = 2048;

  void Damage() { m_damage = true; }
  void Add(Bar b) {
    m_keys += b.key;
    if (m_frames % m_per == 0) {
      b.damageBefore = m_damage;
      m_bars.push_back(std::move(b));
    } else {
      Join(m_bars.back(), b);
      m_bars.back().damageBefore = m_bars.back().damageBefore || m_damage;
    }
    m_damage = false;
    ++m_frames;
    if (m_bars.size() > kMost) Halve();
  }
  const std::vector<Bar>& bars() const { return m_bars; }
  uint64_t Frames() const { return m_frames; }
  uint64_t Keys() const { return m_keys; }
  // Damage after the last frame.
  bool DamageAtEnd() const { return m_damage; }

 private:
  static void Join(Bar& a, const Bar& b) {
    a.size = std::max(a.size, b.size);
    a.key = a.key || b.key;
    a.gap = a.gap || b.gap;
    a.flagged = a.flagged || b.flagged;
    a.damageBefore = a.damageBefore || b.damageBefore;
  }
  void Halve() {
    size_t k = 0;
    for (size_t i = 0; i < m_bars.size(); i += 2, ++k) {
      Bar b = std::move(m_bars[i]);
      if (i + 1 < m_bars.size()) Join(b, m_bars[i + 1]);
      m_bars[k] = std::move(b);
    }
    m_bars.resize(k);
    m_per *= 2;
  }

  std::vector<Bar> m_bars;
  uint64_t m_frames = 0, m_keys = 0, m_per = 1;
  bool m_damage = false;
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
        // Drops control characters other than tab, such as a newline in a file name, since XML
        // forbids most of them. The cast matters where char is signed: UTF-8 bytes from 0x80 up
        // would compare as negative and be lost.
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
  // Cuts the date and the separator: "2024-03-09 14:30:10.040" becomes "14:30:10.040". The empty
  // check comes first because substr(11) throws on an empty string.
  return time.empty() ? time : time.substr(11);
}

}  // namespace

int RunPlot(const PlotOptions& o) {
  RefuseToReplace(o.output, o.force);
  Recording recording(o.file);
  ElapsedClock clock(recording);
  bool wallClock = true;
  Bars video, all;
  recording.Read([&](const Frame& frame) {
    const FSX_FrameInfo& f = frame.info;
    const RowTime t = clock.Next(frame);
    wallClock = t.wallClock;
    if (f.MediaType == FSX_MEDIA_DAMAGED) {
      video.Damage();
      all.Damage();
      return;
    }
    Bar b{f.ErrorFlags == FSX_ERR_NO_PAYLOAD ? 0 : f.PayloadLength,
          f.MediaType == FSX_MEDIA_VIDEO && f.SubType == 0 && f.ErrorFlags != FSX_ERR_NO_PAYLOAD,
          (f.ErrorFlags & FSX_ERR_SEQUENCE) != 0 && f.ErrorFlags != FSX_ERR_NO_PAYLOAD,
          f.ErrorFlags != 0,
          TimeLabel(f, t),
          frame.offset};
    if (f.MediaType == FSX_MEDIA_VIDEO) video.Add(b);
    all.Add(std::move(b));
  });
  bool videoOnly = video.Frames() > 0;
  const Bars& series = videoOnly ? video : all;
  const std::vector<Bar>& bars = series.bars();
  std::vector<size_t> damage;  // bar positions before which damage lies
  for (size_t i = 0; i < bars.size(); ++i)
    if (bars[i].damageBefore) damage.push_back(i);
  ByteRange tail = recording.Tail();
  if (series.DamageAtEnd() || tail.length || !recording.Unrecognised().empty()) damage.push_back(bars.size());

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
  svg +=
      "<style>.bar{fill:#4a78b5}.bar.flagged{fill:#d08a2c}.key{fill:#1b9e3a}"
      ".gap{stroke:#c0392b;stroke-width:1.5;stroke-dasharray:4 3}.damage{fill:#c0392b;fill-opacity:0.25}"
      ".axis{stroke:#333;stroke-width:1}</style>\n";
  svg += fmt::format("<title>{}</title>\n", Escape(recording.Name()));
  svg += fmt::format("<rect x=\"0\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"white\"/>\n", width, height);
  svg += fmt::format("<text x=\"{}\" y=\"20\" font-size=\"14\">{}: {} {} frames, {}</text>\n", left,
                     Escape(recording.Name()), series.Frames(), videoOnly ? "video" : "",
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
    svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n", x(i) + step / 2, top + plotH + 16,
                       Escape(label));
  }
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"middle\">frames in order ({})</text>\n", left + plotW / 2,
                     top + plotH + 34,
                     bars.empty() || bars[0].time.empty() ? "index"
                     : wallClock                          ? "local time"
                                                          : "seconds from the start");
  for (size_t d : damage)
    svg += fmt::format(
        "<rect class=\"damage\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>damage</title></rect>\n",
        x(d) - std::max(step / 2, 2.0), top, std::max(step, 4.0), plotH);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    double bx = x(i), by = y(b.size);
    svg += fmt::format(
        "<rect class=\"bar{}\" x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\">"
        "<title>offset {}: {} bytes</title></rect>\n",
        b.flagged ? " flagged" : "", bx, by, std::max(step * 0.8, 0.5), top + plotH - by, b.offset, b.size);
    if (b.gap)
      svg += fmt::format("<line class=\"gap\" x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", bx, top,
                         top + plotH);
    if (b.key)
      svg += fmt::format("<circle class=\"key\" cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"3\"/>\n", bx + step * 0.4, by - 5);
  }
  // Legend.
  double ly = height - 12;
  svg += fmt::format(
      "<circle class=\"key-legend\" fill=\"#1b9e3a\" cx=\"{}\" cy=\"{}\" r=\"3\"/>"
      "<text x=\"{}\" y=\"{}\">key frame</text>\n",
      left, ly - 4, left + 8, ly);
  svg += fmt::format(
      "<line stroke=\"#c0392b\" stroke-dasharray=\"4 3\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>"
      "<text x=\"{}\" y=\"{}\">sequence gap</text>\n",
      left + 90, ly - 10, left + 90, ly + 2, left + 96, ly);
  svg += fmt::format(
      "<rect fill=\"#c0392b\" fill-opacity=\"0.25\" x=\"{}\" y=\"{}\" width=\"10\" height=\"10\"/>"
      "<text x=\"{}\" y=\"{}\">damaged bytes</text>\n",
      left + 200, ly - 9, left + 214, ly);
  svg += fmt::format(
      "<rect fill=\"#d08a2c\" x=\"{}\" y=\"{}\" width=\"10\" height=\"10\"/>"
      "<text x=\"{}\" y=\"{}\">flagged frame</text>\n",
      left + 310, ly - 9, left + 324, ly);
  svg += "</svg>\n";

  RefuseToReplace(o.output, o.force);  // one made while the recording was read
  std::FILE* out = std::fopen(o.output.c_str(), "wb");
  if (!out) throw Failure(kExitInput, ShownName(o.output) + ": cannot create: " + std::strerror(errno));
  bool ok = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) throw Failure(kExitInput, ShownName(o.output) + ": write failed");
  fmt::print("{}: {} frames, {} key frames\n", ShownName(o.output), series.Frames(), series.Keys());
  return kExitClean;
}

}  // namespace cli
