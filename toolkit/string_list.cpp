/*
 * Holds the slow path of appending and the reading side of the list. No entry's position is stored
 * except each group's first, so a cursor starts there and repeats the placement from the lengths;
 * writer and reader must therefore share Place().
 */
#include "toolkit/string_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/checked_operation.h"

namespace mv {

void StringList::append_with_memory(const char* bytes, std::size_t length) {
  uint32_t block = end_block_;
  uint32_t offset = end_offset_;
  Place(block, offset, length);

  // Everything that can fail comes first, so a failure leaves the list as it was.
  const bool new_block = length > 0 && block >= blocks_.size();
  if (new_block) {
    try {
      blocks_.push_back(TakeLargeBlock(kBlockBytes, FaultIn::kByParts));
    } catch (const std::bad_alloc&) {
      EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kStringListBlock);
    }
  }
  std::size_t faulted = new_block ? 0 : faulted_;
  if (offset + length > faulted) {
    // Rounds the new end up to whole parts, but not past the block.
    const std::size_t wanted =
        std::min(kBlockBytes, (offset + length + kFaultPart - 1) / kFaultPart * kFaultPart);
    if (!FaultInPart(blocks_[block].get() + faulted, wanted - faulted)) {
      EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kStringListBlock);
    }
    faulted = wanted;
  }
  try {
    lengths_.make_room();
    if (count_ % kGroupEntries == 0) groups_.make_room();
  } catch (const std::bad_alloc&) {
    EndCheckedOperation(dos_error::kOutOfMemory, failure_place::toolkit::kStringListIndex);
  }

  end_block_ = block;
  end_offset_ = offset;
  faulted_ = faulted;
  // Must come before the copy, as it points end_data_ at the entry's final place.
  note_room();
  CopyEntry(end_data_, bytes, length);
  add_entry(length);
}

void StringList::note_room() {
  if (end_block_ < blocks_.size()) {
    end_data_ = blocks_[end_block_].get() + end_offset_;
    end_room_ = faulted_ - end_offset_;
  } else {
    end_data_ = nullptr;
    end_room_ = 0;
  }
  index_room_ = std::min(lengths_.capacity(), groups_.capacity() * kGroupEntries);
}

StringList::Cursor StringList::from(std::size_t i) const {
  const std::size_t group = i / kGroupEntries;
  const GroupStart start = groups_[group];
  // Entry 70 lies in group 2, so the walk starts at entry 64 and takes 6 steps.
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
  // An empty entry may stand at a block not yet taken, so blocks_ must not be indexed for it.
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
  faulted_ = 0;
  // Both rooms become 0, which sends the next append down the slow path.
  note_room();
}

}  // namespace mv
