#pragma once
// Narrow texts kept one after another in one block of characters. A job that
// remembers every address it sent to keeps them here: an entry costs its
// characters and one end offset, not a string object and a block of its own.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

class PackedTextList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const PackedTextList* list, std::size_t index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    std::string_view operator[](difference_type n) const { return (*list_)[index_ + n]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++index_;
      return was;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --index_;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      index_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      index_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator at, difference_type n) { return at += n; }
    friend const_iterator operator+(difference_type n, const_iterator at) { return at += n; }
    friend const_iterator operator-(const_iterator at, difference_type n) { return at -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    const PackedTextList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using value_type = std::string_view;
  using size_type = std::size_t;

  PackedTextList() = default;
  PackedTextList(std::initializer_list<std::string_view> texts);
  // From a list of strings, as the texts were kept before.
  PackedTextList(const std::vector<std::string>& texts);

  void push_back(std::string_view text);
  void clear();
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const;
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // Bytes held, the unused room of the blocks included.
  std::size_t HeldBytes() const { return characters_.capacity() + ends_.capacity() * sizeof(std::size_t); }

  friend bool operator==(const PackedTextList& a, const PackedTextList& b) {
    return a.ends_ == b.ends_ && a.characters_ == b.characters_;
  }

 private:
  std::string characters_;
  std::vector<std::size_t> ends_;
};

// A set of narrow texts: the texts in a PackedTextList, found again through
// an open table of their positions (the texts themselves are compared, so two
// texts with the same hash stay two).
class PackedTextSet {
 public:
  bool contains(std::string_view text) const;
  // True when the text was not there yet.
  bool insert(std::string_view text);
  std::size_t size() const { return texts_.size(); }
  std::size_t HeldBytes() const { return texts_.HeldBytes() + slots_.capacity() * sizeof(std::uint32_t); }

 private:
  // The slot of the text, or of the empty slot where it would go.
  std::size_t Find(std::string_view text, std::size_t hash) const;
  void Grow();

  PackedTextList texts_;
  // Entry number + 1 per slot, 0 for an empty one; a power of two in size,
  // at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace vellamora
