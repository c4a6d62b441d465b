#include "index/FileIndex.h"

namespace fsx {

// Until the builders exist no file can be indexed.
FileIndex::FileIndex() = default;
FileIndex::~FileIndex() { Join(); }
int FileIndex::Open(const char*, int32_t) { return 0; }
int FileIndex::Run() { return 0; }
int FileIndex::WaitTimed(int64_t) { return 0; }
int FileIndex::Wait() { return 0; }
uint32_t FileIndex::EntryCount() const { return 0; }
bool FileIndex::IsReady() const { return false; }
int FileIndex::GetEntry(uint32_t, IndexEntry* out) { return out ? -13 : -13; }

}  // namespace fsx
