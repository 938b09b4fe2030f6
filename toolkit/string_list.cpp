#include "toolkit/string_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dos/dos_error.h"
#include "platform/run_end.h"

namespace mv {

namespace {

// The places of the toolkit's memory checks, as the error line names them.
constexpr uint16_t kToolkitModule = 0x0004;
constexpr FailurePlace kPlaceEntryBlock{kToolkitModule, 0x0001};
constexpr FailurePlace kPlaceEntryIndex{kToolkitModule, 0x0002};

}  // namespace

void StringList::append(std::string_view entry) {
  const std::size_t length = std::min(entry.size(), kEntryCapacity);
  uint32_t block = end_block_;
  uint32_t offset = end_offset_;
  Place(block, offset, length);

  // Everything that can fail comes first, so a failure leaves the list as it was.
  if (length > 0 && block >= blocks_.size()) {
    try {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
    } catch (const std::bad_alloc&) {
      FailOperation(dos_error::kOutOfMemory, kPlaceEntryBlock);
    }
  }
  const bool starts_group = count_ % kGroupEntries == 0;
  try {
    lengths_.make_room();
    if (starts_group) groups_.make_room();
  } catch (const std::bad_alloc&) {
    FailOperation(dos_error::kOutOfMemory, kPlaceEntryIndex);
  }

  if (length > 0) std::memcpy(blocks_[block].get() + offset, entry.data(), length);
  lengths_.push_back(static_cast<uint8_t>(length));
  if (starts_group) groups_.push_back(GroupStart{block, offset});
  ++count_;
  longest_ = std::max(longest_, length);
  end_block_ = block;
  end_offset_ = offset + static_cast<uint32_t>(length);
}

std::string_view StringList::at(std::size_t i) const {
  const std::size_t group = i / kGroupEntries;
  const GroupStart start = groups_[group];
  uint32_t block = start.block;
  uint32_t offset = start.offset;
  // Walk from the group's first entry to entry i, placing each as append() did.
  for (std::size_t j = group * kGroupEntries; j < i; ++j) {
    offset += lengths_[j];
    Place(block, offset, lengths_[j + 1]);
  }
  const std::size_t length = lengths_[i];
  if (length == 0) return {};
  return std::string_view(blocks_[block].get() + offset, length);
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
