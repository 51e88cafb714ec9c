/*
 * Stores texts back to back in one string and finds them again by hash. The set's table holds only
 * positions into its list, so a lookup compares the characters there and moves on to the next slot
 * on a mismatch. Views handed out by the list point into its block and may dangle after a later
 * push_back or clear.
 */
#include "transport/PackedTexts.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace vellamora {

PackedTextList::PackedTextList(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) push_back(text);
}

PackedTextList::PackedTextList(const std::vector<std::string>& texts) {
  ends_.reserve(texts.size());
  for (const std::string& text : texts) push_back(text);
}

void PackedTextList::push_back(std::string_view text) {
  characters_.append(text);
  ends_.push_back(characters_.size());
}

void PackedTextList::clear() {
  characters_.clear();
  ends_.clear();
}

// After "ab" and "cde" the ends are 2 and 5, so entry 1 starts at 2 and is 3 long. The index is
// not checked.
std::string_view PackedTextList::operator[](std::size_t i) const {
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(characters_).substr(start, ends_[i] - start);
}

// Needs a table with at least one empty slot, or a search for an absent text would never end.
std::size_t PackedTextSet::Find(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0 || texts_[entry - 1] == text) return slot;
  }
}

bool PackedTextSet::contains(std::string_view text) const {
  if (slots_.empty()) return false;
  return slots_[Find(text, std::hash<std::string_view>{}(text))] != 0;
}

bool PackedTextSet::insert(std::string_view text) {
  // Growing comes before Find because it moves the slots: with 16 slots, the ninth text gives 18 >
  // 16 and doubles them.
  if ((texts_.size() + 1) * 2 > slots_.size()) Grow();
  const std::size_t slot = Find(text, std::hash<std::string_view>{}(text));
  if (slots_[slot] != 0) return false;
  if (texts_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many texts");
  texts_.push_back(text);
  slots_[slot] = static_cast<std::uint32_t>(texts_.size());
  return true;
}

void PackedTextSet::Grow() {
  std::vector<std::uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // Rebuilt from the texts, which are all different, so no comparison is needed.
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    std::size_t slot = std::hash<std::string_view>{}(texts_[i]) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace vellamora
