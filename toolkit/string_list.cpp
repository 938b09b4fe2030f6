#include "toolkit/string_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/checked_operation.h"

namespace mv {

namespace {

// Copies an entry of 0 to 255 bytes. Entries are short and there are millions of them:
// 16 bytes a move, the last move overlapping the one before, instead of a string
// instruction whose start-up costs more than a short entry's copy.
inline void CopyEntry(char* to, const char* from, std::size_t length) {
  constexpr std::size_t kMove = 16;
  if (length >= kMove) {
    std::size_t done = 0;
    for (; done + kMove < length; done += kMove) std::memcpy(to + done, from + done, kMove);
    std::memcpy(to + length - kMove, from + length - kMove, kMove);
    return;
  }
  if (length >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + length - 8, from + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + length - 4, from + length - 4, 4);
  } else {
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

}  // namespace

void StringList::append(std::string_view entry) {
  const std::size_t length = std::min(entry.size(), kEntryCapacity);
  uint32_t block = end_block_;
  uint32_t offset = end_offset_;
  Place(block, offset, length);

  // Everything that can fail comes first, so a failure leaves the list as it was.
  if (length > 0 && block >= blocks_.size()) {
    try {
      blocks_.push_back(TakeLargeBlock(kBlockBytes));
    } catch (const std::bad_alloc&) {
      EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kStringListBlock);
    }
  }
  const bool starts_group = count_ % kGroupEntries == 0;
  try {
    lengths_.make_room();
    if (starts_group) groups_.make_room();
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kStringListIndex);
  }

  if (length > 0) CopyEntry(blocks_[block].get() + offset, entry.data(), length);
  lengths_.push_back(static_cast<uint8_t>(length));
  if (starts_group) groups_.push_back(GroupStart{block, offset});
  ++count_;
  longest_ = std::max(longest_, length);
  end_block_ = block;
  end_offset_ = offset + static_cast<uint32_t>(length);
}

StringList::Cursor StringList::from(std::size_t i) const {
  const std::size_t group = i / kGroupEntries;
  const GroupStart start = groups_[group];
  Cursor cursor(*this, group * kGroupEntries, start.block, start.offset);
  while (cursor.index_ < i) cursor.next();
  return cursor;
}

void StringList::Cursor::next() {
  // Past this entry, then placed as append() placed the next one.
  offset_ += list_->lengths_[index_];
  ++index_;
  Place(block_, offset_, list_->lengths_[index_]);
}

std::string_view StringList::Cursor::entry() const {
  const std::size_t length = list_->lengths_[index_];
  if (length == 0) return {};
  return std::string_view(list_->blocks_[block_].get() + offset_, length);
}

void StringList::clear() {
  blocks_ = decltype(blocks_)();
  lengths_.clear();
  groups_.clear();
  count_ = 0;
  longest_ = 0;
  end_block_ = 0;
  end_offset_ = 0;
}

}  // namespace mv
