#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/large_block.h"

namespace mv {

// The toolkit's string list: entries of 0 to 255 bytes, kept in order, byte for byte.
//
// The entries' bytes lie back to back in large blocks, an entry never split over two;
// per entry only its length byte is kept, and for every group of 32 entries the block and
// offset of its first one. A text of N bytes in L lines so costs about N + 1.25 L bytes,
// and growing never copies what is there. Exhausted memory ends the run with error 203.
class StringList {
 public:
  static constexpr std::size_t kEntryCapacity = 255;

  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Appends a copy of `entry`, cut to its first 255 bytes. A text's lines come by the
  // million: while the last block and the index have room, this is a copy and a few
  // stores; the rest (taking memory, starting a block) is done apart.
  void append(std::string_view entry) {
    const std::size_t length = entry.size() < kEntryCapacity ? entry.size() : kEntryCapacity;
    if (length <= end_room_ && count_ < index_room_) {
      CopyEntry(end_data_, entry.data(), length);
      add_entry(length);
    } else {
      append_with_memory(entry.data(), length);
    }
  }

  std::size_t count() const { return count_; }
  // The length of the longest entry (0 for an empty list).
  std::size_t longest() const { return longest_; }
  // Entry i, counted from 0 (i < count()). Valid until the list is cleared or destroyed;
  // appending keeps it valid. Finding an entry costs at most a group's walk.
  std::string_view at(std::size_t i) const { return from(i).entry(); }

  // Reads consecutive entries: found like at(), then each next one in constant time.
  class Cursor {
   public:
    std::string_view entry() const;
    // Moves to the following entry; only while it exists (index() + 1 < count()).
    void next();
    std::size_t index() const { return index_; }

   private:
    friend class StringList;
    Cursor(const StringList& list, std::size_t index, uint32_t block, uint32_t offset)
        : list_(&list), index_(index), block_(block), offset_(offset) {}
    const StringList* list_;
    std::size_t index_;
    uint32_t block_;
    uint32_t offset_;
  };
  // A cursor on entry i (i < count()).
  Cursor from(std::size_t i) const;

  // Releases every entry.
  void clear();

 private:
  // A fixed-size array of T that grows by whole chunks, never moving what it holds.
  template <typename T, std::size_t kChunk>
  class ChunkedArray {
   public:
    // Makes room for one more element; may throw std::bad_alloc, and then changes nothing.
    void make_room() {
      if (size_ == chunks_.size() * kChunk) {
        chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
      }
    }
    // Adds an element; make_room() must have been called for it.
    void push_back(T value) noexcept {
      chunks_[size_ / kChunk][size_ % kChunk] = value;
      ++size_;
    }
    T operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    // The number of elements the chunks taken so far hold.
    std::size_t capacity() const { return chunks_.size() * kChunk; }
    void clear() {
      chunks_ = decltype(chunks_)();
      size_ = 0;
    }

   private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
  };

  // Where the first entry of a group stands.
  struct GroupStart {
    uint32_t block;
    uint32_t offset;
  };

  static constexpr std::size_t kBlockBytes = kLargeBlockAlignment;
  static constexpr std::size_t kGroupEntries = 32;
  // A block's pages are faulted in this much at a time, just before entries fill them.
  static constexpr std::size_t kFaultPart = kLargeBlockPart;

  // Where an entry of `length` bytes goes when the bytes before it end at (block, offset):
  // an entry that does not fit into the rest of that block starts the next one.
  static void Place(uint32_t& block, uint32_t& offset, std::size_t length) {
    if (offset + length > kBlockBytes) {
      ++block;
      offset = 0;
    }
  }

  // Copies an entry's `length` bytes (0 to 255).
  static void CopyEntry(char* to, const char* from, std::size_t length);
  // Appends an entry whose bytes (`length` of them, cut already) need a new block or
  // the index more room first.
  void append_with_memory(const char* bytes, std::size_t length);
  // Notes an entry of `length` bytes whose bytes stand at the end already; the block
  // and the index have room for it.
  void add_entry(std::size_t length) {
    lengths_.push_back(static_cast<uint8_t>(length));
    if (count_ % kGroupEntries == 0) groups_.push_back(GroupStart{end_block_, end_offset_});
    ++count_;
    if (length > longest_) longest_ = length;
    end_offset_ += static_cast<uint32_t>(length);
    end_data_ += length;
    end_room_ -= length;
  }
  // Sets what append() tests: the room at the end and in the index.
  void note_room();

  std::vector<LargeBlock> blocks_;
  ChunkedArray<uint8_t, 1u << 16> lengths_;
  ChunkedArray<GroupStart, 1u << 12> groups_;
  std::size_t count_ = 0;
  std::size_t longest_ = 0;
  // Where the bytes of the last entry end; the next one is placed from here.
  uint32_t end_block_ = 0;
  uint32_t end_offset_ = 0;
  // The bytes of the last block whose pages are faulted in.
  std::size_t faulted_ = 0;
  // Where the next entry's bytes go when it fits into the faulted-in part of the last
  // block (end_room_ bytes are left there; 0 while the list has no block), and the count
  // up to which the index has room.
  char* end_data_ = nullptr;
  std::size_t end_room_ = 0;
  std::size_t index_room_ = 0;
};

// 16 bytes a move, the last move overlapping the one before, instead of a string
// instruction whose start-up costs more than a short entry's copy.
inline void StringList::CopyEntry(char* to, const char* from, std::size_t length) {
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

}  // namespace mv
