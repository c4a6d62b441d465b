#include "formats/VideoHeaders.h"

#include <bit>

#include "demux/SyncScan.h"
#include "formats/BitReader.h"
#include "layouts/ByteReader.h"

namespace fsx {

namespace {

// No H.264 level allows a picture of more macroblocks than this (MaxFS of
// the largest level); a larger count is a damaged or hostile header.
constexpr uint64_t kMaxH264FrameMbs = 139264;

// Where the NAL unit that starts at 'from' ends: at the next 00 00 00,
// 00 00 01 or 00 00 02, which cannot occur inside a NAL unit.
size_t NalEnd(const uint8_t* data, size_t length, size_t from) {
  for (size_t i = from; i + 2 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] <= 2) return i;
  }
  return length;
}

// scaling_list(): delta_scale codes until a next scale of 0 or the list's end.
void SkipScalingList(BitReader& r, unsigned size) {
  int lastScale = 8;
  int nextScale = 8;
  for (unsigned j = 0; j < size && r.ok(); ++j) {
    if (nextScale != 0) {
      const int32_t delta = r.Se();
      if (delta < -128 || delta > 127) {
        r.MarkInvalid();
        return;
      }
      nextScale = (lastScale + delta + 256) % 256;
    }
    if (nextScale != 0) lastScale = nextScale;
  }
}

// hrd_parameters(); false when cpb_cnt_minus1 is out of range.
bool SkipHrd(BitReader& r) {
  const uint32_t cpbCntMinus1 = r.Ue();
  if (cpbCntMinus1 > 31) return false;
  r.Skip(8);  // bit_rate_scale, cpb_size_scale
  for (uint32_t i = 0; i <= cpbCntMinus1 && r.ok(); ++i) {
    r.Ue();     // bit_rate_value_minus1
    r.Ue();     // cpb_size_value_minus1
    r.Skip(1);  // cbr_flag
  }
  // initial_cpb_removal_delay_length_minus1, cpb_removal_delay_length_minus1,
  // dpb_output_delay_length_minus1, time_offset_length
  r.Skip(20);
  return true;
}

// vui_parameters(): walked only to reach its end.
bool SkipVui(BitReader& r) {
  if (r.Bit()) {                       // aspect_ratio_info_present_flag
    if (r.Bits(8) == 255) r.Skip(32);  // aspect_ratio_idc; sar_width, sar_height
  }
  if (r.Bit()) r.Skip(1);     // overscan_info_present_flag; overscan_appropriate_flag
  if (r.Bit()) {              // video_signal_type_present_flag
    r.Skip(3 + 1);            // video_format, video_full_range_flag
    if (r.Bit()) r.Skip(24);  // colour_description_present_flag; primaries, transfer, matrix
  }
  if (r.Bit()) {  // chroma_loc_info_present_flag
    r.Ue();       // chroma_sample_loc_type_top_field
    r.Ue();       // chroma_sample_loc_type_bottom_field
  }
  if (r.Bit()) r.Skip(32 + 32 + 1);  // num_units_in_tick, time_scale, fixed_frame_rate_flag
  const bool nalHrd = r.Bit();
  if (nalHrd && !SkipHrd(r)) return false;
  const bool vclHrd = r.Bit();
  if (vclHrd && !SkipHrd(r)) return false;
  if (nalHrd || vclHrd) r.Skip(1);       // low_delay_hrd_flag
  r.Skip(1);                             // pic_struct_present_flag
  if (r.Bit()) {                         // bitstream_restriction_flag
    r.Skip(1);                           // motion_vectors_over_pic_boundaries_flag
    for (int i = 0; i < 6; ++i) r.Ue();  // max_bytes_per_pic_denom ... max_dec_frame_buffering
  }
  return true;
}

// profile_idc values whose SPS carries chroma format, bit depths and
// scaling matrices.
bool HasChromaFields(uint32_t profileIdc) { return profileIdc >= 100 || profileIdc == 44; }

}  // namespace

// The start codes the probe stops at: an MPEG-4 picture (B6) or an H.264
// slice or sequence parameter set (NAL types 1 and 7, any nal_ref_idc).
constexpr ByteSet ProbeCodes() {
  ByteSet s;
  s.Add(0xB6);
  for (unsigned b = 0; b < 256; ++b) {
    if ((b & 0x1F) == 1 || (b & 0x1F) == 7) s.Add(static_cast<uint8_t>(b));
  }
  return s;
}

int ProbeVideoCodec(const uint8_t* payload, size_t length) {
  if (!payload || length < 5) return kProbedNone;
  // The first such code decides; it counts only with a byte after it.
  static constexpr ByteSet kCodes = ProbeCodes();
  uint32_t acc = 0xFFFFFFFFu;
  const size_t end = FindStartCode(payload, length, kCodes, &acc);
  if (end == 0 || end >= length) return kProbedNone;
  return (acc & 0xFF) == 0xB6 ? kProbedMpeg4 : kProbedH264;
}

int ParseH264Sps(const uint8_t* sps, size_t length, uint16_t* width, uint16_t* height) {
  if (!sps || !width || !height || length < 5) return -1;
  if (sps[0] != 0 || sps[1] != 0 || sps[2] != 1 || (sps[3] & 0x1F) != 7) return -1;
  // The reader starts after the start code prefix and the NAL header byte
  // and stops where the NAL unit ends.
  const size_t end = NalEnd(sps, length, 4);
  BitReader r(sps + 4, end - 4, BitReader::Mode::Rbsp);

  const uint32_t profileIdc = r.Bits(8);
  r.Skip(16);                  // constraint_set flags, reserved_zero_2bits, level_idc
  if (r.Ue() > 31) return -1;  // seq_parameter_set_id

  uint32_t chromaFormatIdc = 1;  // 4:2:0 unless the profile says otherwise
  if (HasChromaFields(profileIdc)) {
    chromaFormatIdc = r.Ue();
    if (chromaFormatIdc > 3) return -1;
    if (chromaFormatIdc == 3) r.Skip(1);  // separate_colour_plane_flag
    if (r.Ue() > 6) return -1;            // bit_depth_luma_minus8
    if (r.Ue() > 6) return -1;            // bit_depth_chroma_minus8
    r.Skip(1);                            // qpprime_y_zero_transform_bypass_flag
    if (r.Bit()) {                        // seq_scaling_matrix_present_flag
      const unsigned lists = chromaFormatIdc != 3 ? 8 : 12;
      for (unsigned i = 0; i < lists && r.ok(); ++i) {
        if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);  // seq_scaling_list_present_flag
      }
    }
  }

  if (r.Ue() > 12) return -1;  // log2_max_frame_num_minus4
  const uint32_t pocType = r.Ue();
  if (!r.ok()) return -1;
  if (pocType == 0) {
    if (r.Ue() > 12) return -1;  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    r.Skip(1);                      // delta_pic_order_always_zero_flag
    r.Se();                         // offset_for_non_ref_pic
    r.Se();                         // offset_for_top_to_bottom_field
    const uint32_t cycle = r.Ue();  // num_ref_frames_in_pic_order_cnt_cycle
    if (cycle > 255) return -1;
    for (uint32_t i = 0; i < cycle && r.ok(); ++i) r.Se();  // offset_for_ref_frame
  } else if (pocType > 2) {
    return -1;
  }

  r.Ue();                                              // max_num_ref_frames
  r.Skip(1);                                           // gaps_in_frame_num_value_allowed_flag
  const uint64_t widthMbs = uint64_t{r.Ue()} + 1;      // pic_width_in_mbs_minus1
  const uint64_t mapUnitsHigh = uint64_t{r.Ue()} + 1;  // pic_height_in_map_units_minus1
  const bool frameMbsOnly = r.Bit();                   // frame_mbs_only_flag
  if (!frameMbsOnly) r.Skip(1);                        // mb_adaptive_frame_field_flag
  r.Skip(1);                                           // direct_8x8_inference_flag
  // Without frame_mbs_only_flag a map unit is a pair of macroblock rows, one
  // of each field: the frame is twice as high.
  const uint64_t heightMbs = mapUnitsHigh * (frameMbsOnly ? 1 : 2);

  uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (r.Bit()) {  // frame_cropping_flag
    cropLeft = r.Ue();
    cropRight = r.Ue();
    cropTop = r.Ue();
    cropBottom = r.Ue();
  }
  if (r.Bit() && !SkipVui(r)) return -1;  // vui_parameters_present_flag
  // rbsp_stop_one_bit: the header is whole only when it is there.
  if (!r.Bit() || !r.ok()) return -1;

  if (widthMbs * heightMbs > kMaxH264FrameMbs) return -1;
  // Crop offsets count in chroma samples horizontally and, vertically, in
  // chroma rows of each field.
  static constexpr uint8_t kCropUnitX[4] = {1, 2, 2, 1};  // by chroma_format_idc
  static constexpr uint8_t kCropUnitY[4] = {1, 2, 1, 1};
  const uint64_t unitX = kCropUnitX[chromaFormatIdc];
  const uint64_t unitY = uint64_t{kCropUnitY[chromaFormatIdc]} * (frameMbsOnly ? 1 : 2);
  const uint64_t codedWidth = widthMbs * 16;
  const uint64_t codedHeight = heightMbs * 16;
  const uint64_t cropX = unitX * (cropLeft + cropRight);
  const uint64_t cropY = unitY * (cropTop + cropBottom);
  if (cropX >= codedWidth || cropY >= codedHeight) return -1;
  const uint64_t w = codedWidth - cropX;
  const uint64_t h = codedHeight - cropY;
  if (w > UINT16_MAX || h > UINT16_MAX) return -1;
  *width = static_cast<uint16_t>(w);
  *height = static_cast<uint16_t>(h);
  return 1;
}

int ParseMpeg4Headers(const uint8_t* payload, size_t length, uint16_t* width, uint16_t* height) {
  if (!payload || !width || !height) return -1;
  BitReader r(payload, length);
  while (r.ok() && r.BitsConsumed() / 8 < length) {
    r.Align();
    const uint32_t code = r.Peek(32);
    if ((code >> 8) != 1) {
      // Not a start code: go on at the next 00 00 01 with an id byte after
      // it, so that a start code after data of any length is seen. With none
      // left the search ends (a bare 00 00 01 at the very end reads past the
      // end, which ends it too).
      static constexpr ByteSet kAny = ByteSet{}.AddRange(0, 255);
      const size_t from = r.BytePosition() + 1;
      uint32_t acc = 0xFFFFFFFFu;
      const size_t end = from < length ? FindStartCode(payload + from, length - from, kAny, &acc) : 0;
      if (end == 0) break;
      r.Skip(8 * (uint64_t{end} - 4 + 1));
      continue;
    }
    const uint8_t id = code & 0xFF;
    if (id == 0xB0) {  // visual_object_sequence: start code, profile_and_level_indication
      r.Skip(40);
    } else if (id == 0xB1 || id <= 0x1F) {  // sequence end, video_object
      r.Skip(32);
    } else if (id == 0xB5) {  // visual_object
      r.Skip(32);
      if (r.Bit()) r.Skip(4 + 3);     // is_visual_object_identifier; verid, priority
      if (r.Bits(4) != 1) return -1;  // visual_object_type: video only
      if (r.Bit()) {                  // video_signal_type
        r.Skip(3 + 1);                // video_format, video_range
        if (r.Bit()) r.Skip(24);      // colour_description; primaries, transfer, matrix
      }
    } else if (id >= 0x20 && id <= 0x2F) {  // video_object_layer
      r.Skip(32);
      r.Skip(1);  // random_accessible_vol
      // video_object_type_indication: Simple, Core, Main, and Advanced
      // Simple (17), which encoders write for B-pictures (their layer
      // header reads as the others' up to the size).
      const uint32_t typeIndication = r.Bits(8);
      if (typeIndication != 0 && typeIndication != 1 && typeIndication != 3 && typeIndication != 4 &&
          typeIndication != 17)
        return -1;
      uint32_t verid = 1;
      if (r.Bit()) {        // is_object_layer_identifier
        verid = r.Bits(4);  // video_object_layer_verid
        r.Skip(3);          // video_object_layer_priority
      }
      if (r.Bits(4) == 15) r.Skip(16);  // aspect_ratio_info; par_width, par_height
      if (r.Bit()) {                    // vol_control_parameters
        r.Skip(3);                      // chroma_format, low_delay
        if (r.Bit()) r.Skip(79);        // vbv_parameters: rates, buffer size, occupancy, markers
      }
      const uint32_t shape = r.Bits(2);         // video_object_layer_shape
      if (shape == 3 && verid != 1) r.Skip(4);  // video_object_layer_shape_extension
      r.Skip(1);                                // marker_bit
      const uint32_t resolution = r.Bits(16);   // vop_time_increment_resolution
      const unsigned incrementBits = resolution <= 2 ? 1u : static_cast<unsigned>(std::bit_width(resolution - 1));
      r.Skip(1);                           // marker_bit
      if (r.Bit()) r.Skip(incrementBits);  // fixed_vop_rate; fixed_vop_time_increment
      if (shape == 2) {                    // binary only: no size here
        if (verid != 1 && r.Peek(1)) return -1;
        r.Skip(1);
        continue;
      }
      if (shape != 0) return -1;
      r.Skip(1);                      // marker_bit
      const uint32_t w = r.Bits(13);  // video_object_layer_width
      r.Skip(1);                      // marker_bit
      const uint32_t h = r.Bits(13);  // video_object_layer_height
      if (!r.ok() || w == 0 || h == 0) return -1;
      *width = static_cast<uint16_t>(w);
      *height = static_cast<uint16_t>(h);
      return 0;
    } else if (id == 0xB3) {  // group_of_vop: start code, time_code, closed_gov, broken_link
      r.Skip(32 + 18 + 2);
    } else if (id == 0xB6) {  // a picture before any usable layer header
      return -1;
    } else if (id == 0xB2) {  // user_data
      r.Skip(48);
    } else {
      r.Skip(32);
    }
  }
  return -1;
}

bool IsIntraSlice(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0) return false;
  BitReader r(bytes, length, BitReader::Mode::Rbsp);
  r.Ue();  // first_mb_in_slice
  const uint32_t sliceType = r.Ue();
  if (!r.ok()) return false;
  // I and SI slices, in both numberings (0..4 and 5..9).
  return sliceType == 2 || sliceType == 4 || sliceType == 7 || sliceType == 9;
}

int Mpeg4CodingType(const uint8_t* p, size_t n) {
  static constexpr ByteSet kVop = ByteSet{}.Add(0xB6);
  if (!p) return -1;
  uint32_t acc = 0xFFFFFFFFu;
  const size_t k = FindStartCode(p, n, kVop, &acc);  // just past the start code
  return k && k < n ? p[k] >> 6 : -1;
}

bool PesPts32(const uint8_t* pes, size_t length, uint32_t* pts) {
  // Bytes 0..2 start code, 3 stream id, 4..5 packet length, 6..7 flags,
  // 8 PES_header_data_length, 9..13 the time stamp.
  if (!pes || !pts || length < 14) return false;
  const ByteReader h(pes, length);
  if (h.U8(0) != 0 || h.U8(1) != 0 || h.U8(2) != 1) return false;
  const unsigned ptsDtsFlags = h.U8(7) >> 6;
  if (ptsDtsFlags != 2 && ptsDtsFlags != 3) return false;
  if (h.U8(8) < 5) return false;  // the header cannot hold the time stamp
  *pts = PesStamp32(pes + 9);
  return true;
}

uint32_t PesStamp32(const uint8_t* b) {
  // The low 32 bits of the 33-bit time stamp; each group counts only when
  // the marker bit that closes it is set. PTS bit 32 is dropped.
  uint32_t value = 0;
  if (b[0] & 1) value |= ((b[0] >> 1) & 3u) << 30 | uint32_t{b[1]} << 22;
  if (b[2] & 1) value |= static_cast<uint32_t>(b[2] >> 1) << 15 | uint32_t{b[3]} << 7;
  if (b[4] & 1) value |= b[4] >> 1;
  return value;
}

bool ProbePesFrameRate(const uint8_t* pes, size_t length, uint32_t* previous, uint8_t* frameRate) {
  if (!pes || !previous || !frameRate || length < 15) return false;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[3] & 0xF0) != 0xE0) return false;  // a video stream
  uint32_t pts = 0;
  const bool stamped = PesPts32(pes, length, &pts);
  return FrameRateFromStamp(stamped, pts, previous, frameRate);
}

bool FrameRateFromStamp(bool stamped, uint32_t pts, uint32_t* previous, uint8_t* frameRate) {
  if (!stamped) {
    *frameRate = 25;
    return false;
  }
  if (*previous == 0) {
    *frameRate = 25;
    *previous = pts;
    return true;
  }
  if (*previous == pts) {
    *frameRate = 25;
    return true;
  }
  // Unsigned arithmetic: a time stamp that went backwards gives a huge
  // difference, so 0; the quotient keeps its low 8 bits.
  *frameRate = static_cast<uint8_t>(90000u / (pts - *previous));
  *previous = pts;
  return true;
}

}  // namespace fsx
