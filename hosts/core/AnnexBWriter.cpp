/*
 * Rewrites length-prefixed H.264 units with start codes and supplies stored parameter sets to IDR
 * pictures that lack them. ReadConfiguration fills the stored sets; Convert checks the lengths of
 * a whole chunk before it writes any of it. The flags for sets seen and for a coming key picture
 * outlive a call, so the configuration is to be read first and the chunks given in stream order.
 */
#include "hosts/core/AnnexBWriter.h"

#include <utility>

namespace hosts {

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

constexpr uint8_t kSps = 7, kPps = 8, kIdr = 5, kSlice = 1;

void Append(std::vector<uint8_t>* out, const uint8_t* p, size_t n, size_t startCode) {
  static const uint8_t code[] = {0x00, 0x00, 0x00, 0x01};
  // Copies the last startCode bytes of the code: 4 gives 00 00 00 01, 3 gives 00 00 01.
  out->insert(out->end(), code + 4 - startCode, code + 4);
  out->insert(out->end(), p, p + n);
}

}  // namespace

bool AnnexBWriter::IsLengthPrefixed(const uint8_t* d, size_t n) {
  size_t i = 0;
  // i never passes n, so n - i cannot wrap. With n = 9 and a first length of 5, i goes from 0 to 9
  // and the chunk tiles; 1 to 4 bytes left over make it fail.
  while (n - i > 4) {
    const uint32_t k = Be32(d + i);
    if (k == 0 || k > n - i - 4 || (d[i + 4] & 0x80)) return false;
    i += 4 + k;
  }
  return i == n;
}

void AnnexBWriter::ReadConfiguration(const uint8_t* r, size_t n) {
  // Version 1, profile, compatibility, level, length size, the sequence
  // parameter sets (count in the low 5 bits), the picture parameter sets;
  // each set behind its 16-bit length.
  if (n < 7 || r[0] != 1) return;
  // Collected apart from the members, so that a record cut short leaves the stored sets as they
  // were.
  std::vector<uint8_t> sets[2];
  size_t i = 5;
  for (std::vector<uint8_t>& list : sets) {
    if (i >= n) return;
    unsigned count = &list == &sets[0] ? r[i] & 0x1F : r[i];
    ++i;
    while (count--) {
      if (n - i < 2) return;
      const size_t k = size_t{r[i]} << 8 | r[i + 1];
      i += 2;
      if (n - i < k) return;
      Append(&list, r + i, k, 4);
      i += k;
    }
  }
  m_sps = std::move(sets[0]);
  m_pps = std::move(sets[1]);
}

const std::vector<uint8_t>* AnnexBWriter::Convert(const uint8_t* d, size_t n, std::vector<uint8_t>* out) {
  if (!IsLengthPrefixed(d, n)) return nullptr;
  out->clear();
  for (size_t i = 0; i < n;) {
    const size_t k = Be32(d + i);
    const uint8_t* nal = d + i + 4;
    i += 4 + k;
    const uint8_t type = nal[0] & 0x1F;
    if (type == kSps) {
      m_spsSeen = m_newKey = true;
    } else if (type == kPps) {
      m_ppsSeen = m_newKey = true;
      if (!m_spsSeen && !m_sps.empty()) {  // a picture parameter set without its sequence's: the stream's
        out->insert(out->end(), m_sps.begin(), m_sps.end());
        m_spsSeen = true;
      }
    }
    // An IDR slice that begins a picture (first_mb_in_slice 0) begins a new
    // key picture.
    if (!m_newKey && type == kIdr && k > 1 && (nal[1] & 0x80)) m_newKey = true;
    // With neither kind of set seen, both go in, sequence first; m_newKey then drops so that the
    // picture's further slices get none.
    if (m_newKey && type == kIdr && !m_spsSeen && !m_ppsSeen) {
      out->insert(out->end(), m_sps.begin(), m_sps.end());
      out->insert(out->end(), m_pps.begin(), m_pps.end());
      m_newKey = false;
    } else if (m_newKey && type == kIdr && m_spsSeen && !m_ppsSeen) {
      out->insert(out->end(), m_pps.begin(), m_pps.end());
    }
    Append(out, nal, k, type == kSps || type == kPps || out->empty() ? 4 : 3);
    // A non-IDR slice ends the key picture, so the next IDR slice needs parameter sets again.
    if (!m_newKey && type == kSlice) {
      m_newKey = true;
      m_spsSeen = m_ppsSeen = false;
    }
  }
  return out;
}

}  // namespace hosts
