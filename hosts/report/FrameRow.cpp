/*
 * Turns one frame record into a text row, a CSV line or a JSON object, and an IVS frame into JSON
 * and text of its own. The row forms share one key test, and text and CSV also one rule for the
 * time. Text and CSV have header functions whose columns must stay in step with their rows.
 * IvsJson reads the frame's bytes, while IvsText works from the JSON that IvsJson made, so
 * decoding happens in one place. No state is kept between calls.
 */
#include "hosts/report/FrameRow.h"

#include <fmt/format.h>

#include <vector>

namespace hosts {

namespace {

// A size with either side zero counts as no picture: 704x0 gives "-".
std::string Picture(const FSX_FrameInfo& f) {
  return f.Width && f.Height ? fmt::format("{}x{}", f.Width, f.Height) : "-";
}

// The media test matters: an audio row with SubType 0 is no key frame.
bool IsKey(const FSX_FrameInfo& f) { return f.MediaType == FSX_MEDIA_VIDEO && f.SubType == 0; }

// The row's time in text: the date and time, or the seconds from the start;
// empty when there is none.
std::string TimeText(const FSX_FrameInfo& f, const RowTime& t, char separator) {
  // The wall clock wins where both exist; elapsed is optional and is read only when set.
  if (t.wallClock) return FrameTime(f, separator);
  return t.elapsed ? ElapsedText(*t.elapsed) : std::string();
}

// A CSV field: quoted when it holds a comma, quote or line break.
std::string Csv(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  // An inner quote is doubled, so a"b becomes "a""b".
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

nlohmann::ordered_json FrameJson(const Frame& frame, const ContainerReading& r, const RowTime& rowTime) {
  const FSX_FrameInfo& f = frame.info;
  nlohmann::ordered_json j;
  j["offset"] = frame.offset;
  j["offset_exact"] = frame.exact;
  j["media"] = MediaName(f.MediaType);
  j["kind"] = KindName(f);
  j["key"] = IsKey(f);
  j["sub_type"] = f.SubType;
  j["stream_type"] = f.StreamType;
  j["codec"] = f.Codec;
  j["codec_name"] = r.CodecName(f);
  j["codec_variant"] = f.CodecVariant;
  j["frame_length"] = f.FrameLength;
  // Where the payload lies inside the frame's own bytes; null when the
  // format gathered it elsewhere (program stream video).
  bool inside = f.Payload && f.FrameStart && f.Payload >= f.FrameStart &&
                static_cast<uint64_t>(f.Payload - f.FrameStart) <= f.FrameLength;
  // The value counts from where frame.offset counts, not from the frame's start: a frame at 1000
  // whose payload starts 40 bytes in gives 1040. An empty payload right at the frame's end still
  // counts as inside.
  j["payload_offset"] = inside ? nlohmann::ordered_json(frame.offset + static_cast<uint64_t>(f.Payload - f.FrameStart))
                               : nlohmann::ordered_json();
  j["payload_length"] = f.PayloadLength;
  j["frame_number"] = f.FrameNumber;
  j["width"] = f.Width;
  j["height"] = f.Height;
  j["frame_rate"] = f.FrameRate;
  // The rate that times a video row, exact (the record's is a whole number).
  j["rate"] = rowTime.rate.Known() ? nlohmann::ordered_json(rowTime.rate.Rounded()) : nlohmann::ordered_json();
  j["rate_exact"] = rowTime.rate.Known() ? nlohmann::ordered_json(rowTime.rate.Fraction()) : nlohmann::ordered_json();
  j["scan_mode"] = f.ScanMode;
  j["sample_rate"] = f.SampleRate;
  j["bits_per_sample"] = f.BitsPerSample;
  j["channels"] = f.Channels;
  // Unlike in the text and CSV rows, time and elapsed are separate members here, and each is null
  // when it has no value.
  std::string t = rowTime.wallClock ? FrameTime(f, 'T') : std::string();
  j["time"] = t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t);
  j["elapsed"] = rowTime.elapsed ? nlohmann::ordered_json(*rowTime.elapsed) : nlohmann::ordered_json();
  j["timestamp"] = f.Timestamp;
  j["millisecond"] = f.Millisecond;
  j["ext"] = {f.ExtValue1, f.ExtValue2, f.ExtValue3};
  j["intra"] = f.IntraFlag;
  j["flags"] = f.ErrorFlags;
  j["flag_names"] = FlagNames(f.ErrorFlags);
  return j;
}

std::string FrameTextHeader() {
  // The two spaces after OFFSET cover the row's exactness mark and one space. Change a width here
  // and in FrameText together.
  return fmt::format("{:>10}  {:<13} {:<9} {:>8}  {:<9} {:<3} {:>8}  {:<23}  {}\n", "OFFSET", "KIND", "CODEC", "BYTES",
                     "PICTURE", "KEY", "NUMBER", "TIME", "FLAGS");
}

std::string FrameText(const Frame& frame, const ContainerReading& r, const RowTime& rowTime) {
  const FSX_FrameInfo& f = frame.info;
  std::string t = TimeText(f, rowTime, ' ');
  // A ~ after the offset marks one that is not exact.
  return fmt::format("{:>10}{} {:<13} {:<9} {:>8}  {:<9} {:<3} {:>8}  {:<23}  {}\n", frame.offset,
                     frame.exact ? ' ' : '~', KindName(f), r.CodecName(f), f.FrameLength, Picture(f),
                     IsKey(f) ? "yes" : "-", f.FrameNumber, t.empty() ? "-" : t, FlagWords(f.ErrorFlags));
}

std::string FrameCsvHeader() {
  return "offset,media,kind,codec,frame_length,payload_length,width,height,key,frame_number,time,flags\n";
}

std::string FrameCsv(const Frame& frame, const ContainerReading& r, const RowTime& rowTime) {
  const FSX_FrameInfo& f = frame.info;
  std::string flags = FlagWords(f.ErrorFlags);
  // A flag text of "-" becomes an empty field, as a missing time does. The twelve values follow
  // the order of FrameCsvHeader.
  return fmt::format("{},{},{},{},{},{},{},{},{},{},{},{}\n", frame.offset, MediaName(f.MediaType), KindName(f),
                     Csv(r.CodecName(f)), f.FrameLength, f.PayloadLength, f.Width, f.Height, IsKey(f) ? 1 : 0,
                     f.FrameNumber, TimeText(f, rowTime, 'T'), Csv(flags == "-" ? "" : flags));
}

nlohmann::ordered_json IvsJson(const FSX_FrameInfo& f) {
  if (f.MediaType != FSX_MEDIA_AUX || f.SubType != 7) return nullptr;
  using J = nlohmann::ordered_json;
  std::vector<FSX_IvsObjectInfoEx> objects(256);
  int n = FSX_ParseIvsFrame(&f, objects.data(), static_cast<int32_t>(objects.size() * sizeof(objects[0])), 2);
  J list = J::array();
  // The result is taken as a number of bytes. The cast keeps the division signed, so a negative
  // result gives no rounds instead of a huge unsigned count.
  for (int i = 0; i < n / static_cast<int>(sizeof(FSX_IvsObjectInfoEx)); ++i) {
    const FSX_IvsObjectInfoEx& o = objects[static_cast<size_t>(i)];
    J points = J::array();
    // At most ten points are copied, while point_count keeps the record's own number, so the list
    // can be shorter than the count says.
    for (uint32_t p = 0; p < o.pointCount && p < 10; ++p)
      points.push_back({o.points[p][0], o.points[p][1], o.points[p][2], o.points[p][3]});
    list.push_back({{"id", o.objectId},
                    {"type", o.typeFlag},
                    {"object_type", o.objectType},
                    {"object_index", o.objectIndex},
                    {"list_byte", o.listByte},
                    {"point_count", o.pointCount},
                    {"points", points}});
  }
  J table = J::array();
  FSX_IvsTableRef ref{};
  // The second reading, with mode 1, fills a reference to the table instead of objects; a nonzero
  // result leaves the table an empty array.
  if (FSX_ParseIvsFrame(&f, &ref, sizeof ref, 1) == 0 && ref.entries) {
    // Takes whole four-byte entries: a length of 10 gives two and drops the last two bytes.
    for (uint32_t i = 0; i + 4 <= ref.length; i += 4) {
      const uint8_t* e = ref.entries + i;
      // Low byte first: 78 56 34 12 becomes 0x12345678. Widening before the shift keeps a high
      // byte of 0x80 or more out of the sign bit of int.
      table.push_back(uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | uint32_t{e[3]} << 24);
    }
  }
  return {{"objects", list}, {"table", table}};
}

// Needs the object IvsJson returns for an IVS frame; its null has no lists to look up, so test for
// that first.
std::string IvsText(const nlohmann::ordered_json& ivs) {
  std::string out;
  for (const auto& o : ivs["objects"]) {
    out += fmt::format("            object {}: type flag {}, object type {}, {} point(s):", o["id"].get<uint32_t>(),
                       o["type"].get<uint32_t>(), o["object_type"].get<uint32_t>(), o["point_count"].get<uint32_t>());
    for (const auto& p : o["points"])
      out += fmt::format(" ({},{},{},{})", p[0].get<int>(), p[1].get<int>(), p[2].get<int>(), p[3].get<int>());
    out += '\n';
  }
  if (!ivs["table"].empty()) {
    out += "            table:";
    for (const auto& e : ivs["table"]) out += fmt::format(" {:08x}", e.get<uint32_t>());
    out += '\n';
  }
  // A table without objects is enough to suppress this line.
  if (out.empty()) out = "            no objects\n";
  return out;
}

}  // namespace hosts
