// The result codes the exported functions answer, by name: 0 or a count on
// success, a negative code on failure. The values are those of the
// interface: src/api/Codes.cpp holds them against the names framesift.h
// gives hosts.
#pragma once

namespace fsx {

struct Result {
  static constexpr int Ok = 0;
  static constexpr int Nothing = 1;      // no frame waiting; the walk: the file could not be walked
  static constexpr int Refused = -1;     // a refusal: a missing record, file name or callback; not an IVS frame
  static constexpr int WalkFormat = -2;  // the walk does not handle the file's format (block files)
  static constexpr int IvsVersion = -2;  // an IVS object list whose version is not 1, or a table of version 0
  static constexpr int IvsCount = -3;    // an IVS list or table whose count is 0 or runs past its bytes
  static constexpr int IvsRoom = -4;     // no room for the IVS table reference
  static constexpr int Map = -12;        // the file could not be read into memory; the index could not be opened
  static constexpr int Arg = -13;        // a bad argument, a missing or irregular file, a position out of range
  static constexpr int NotFile = -14;    // a stream handle where a file handle is needed
  static constexpr int Timeout = -15;    // the index wait ended at its time-out
  static constexpr int NotReady = -16;   // no demuxer yet, or no index built
  static constexpr int Handle = -17;     // the handle is not in the table
  static constexpr int Create = -18;     // the handle (or the demuxer) could not be made
  static constexpr int Unknown = -20;    // the stream format was not recognised
};

}  // namespace fsx
