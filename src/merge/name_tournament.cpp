#include "merge/name_tournament.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace multisum::merge {
namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);

// Where in the word of eight bytes that DIFFER (nonzero, the exclusive or of
// two words loaded from memory) the first differing byte lies.
std::size_t FirstDifferingByte(std::uint64_t differ) {
  const int bits = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                              : std::countl_zero(differ);
  return static_cast<std::size_t>(bits) / 8;
}

std::uint64_t WordsDiffer(const char* a, const char* b) {
  std::uint64_t word_a = 0;
  std::uint64_t word_b = 0;
  std::memcpy(&word_a, a, kWord);
  std::memcpy(&word_b, b, kWord);
  return word_a ^ word_b;
}

// The first place from FROM on where A and B differ, the shorter length
// when one begins the other; they are equal before FROM, which is at most
// the shorter length. Read eight bytes at a time, the last eight of the
// shorter length as one word even where it overlaps bytes already found
// equal.
std::size_t FirstDifference(std::string_view a, std::string_view b, std::size_t from) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t at = from;
  for (; at + kWord <= shorter; at += kWord) {
    const std::uint64_t differ = WordsDiffer(a.data() + at, b.data() + at);
    if (differ != 0) return at + FirstDifferingByte(differ);
  }
  if (at == shorter) return shorter;
  if (shorter >= kWord) {
    const std::size_t last = shorter - kWord;
    const std::uint64_t differ = WordsDiffer(a.data() + last, b.data() + last);
    return differ == 0 ? shorter : last + FirstDifferingByte(differ);
  }
  for (; at < shorter; ++at) {
    if (a[at] != b[at]) return at;
  }
  return shorter;
}

// The order of A and B, which first differ at DIFFERENCE.
int OrderAt(std::string_view a, std::string_view b, std::size_t difference) {
  if (difference == a.size()) return difference == b.size() ? 0 : -1;
  if (difference == b.size()) return 1;
  return static_cast<unsigned char>(a[difference]) < static_cast<unsigned char>(b[difference])
             ? -1
             : 1;
}

}  // namespace

Standing StandingOf(std::string_view name, std::string_view base) {
  const std::size_t difference = FirstDifference(name, base, 0);
  return {OrderAt(name, base, difference), difference};
}

inline NameTournament::Code NameTournament::CodeOf(std::string_view name, std::size_t difference) {
  if (difference == name.size()) return kEqual;
  const std::size_t left = name.size() - difference;
  Code window = 0;
  if (left >= kWord) {
    std::memcpy(&window, name.data() + difference, kWord);
    if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    window >>= 8 * (kWord - kWindow);
  } else {
    for (std::size_t at = 0; at < kWindow; ++at) {
      const auto byte = at < left ? static_cast<unsigned char>(name[difference + at]) : 0;
      window = window << 8 | byte;
    }
  }
  return (static_cast<Code>(difference) + 1) << kWindowBits | (~window & kWindowMask);
}

inline NameTournament::Code NameTournament::RecodedAgainst(Entry loser, Code winner) const {
  // The first differing byte of the two windows is where the loser differs
  // from the winner.
  const int same_bits =
      std::countl_zero((loser.code ^ winner) & kWindowMask) - (64 - kWindowBits);
  const std::size_t place = static_cast<std::size_t>(loser.code >> kWindowBits) - 1;
  return CodeOf(names_[loser.list], place + static_cast<std::size_t>(same_bits) / 8);
}

inline void NameTournament::Play(Entry& challenger, Entry& held) const {
  if (held.code == challenger.code) {
    const Even even = PlayEven(challenger, held);
    if (even.held_wins) std::swap(challenger, held);
    held.code = even.loser_code;
    return;
  }
  if (held.code > challenger.code) std::swap(challenger, held);
  // The loser's code stays right against the winner where the two differ
  // from the name both were coded against at different places, or at one
  // place by different bytes: the loser differs from the winner there too.
  if ((held.code ^ challenger.code) >> (kWindowBits - 8) == 0) {
    held.code = RecodedAgainst(held, challenger.code);
  }
}

void NameTournament::Start(std::span<const std::optional<std::string_view>> first_names) {
  const std::size_t count = first_names.size();
  names_.assign(count, {});
  nodes_.assign(std::max<std::size_t>(count, 1), {});
  if (count == 0) return;
  // Every first name coded against the empty name, which comes before all.
  const auto entrant = [&](std::size_t list) {
    if (!first_names[list]) return Entry{list, kEnded};
    names_[list] = *first_names[list];
    return Entry{list, CodeOf(names_[list], 0)};
  };
  std::vector<Entry> winners(count);  // of each node
  const auto winner_of = [&](std::size_t node) {
    return node >= count ? entrant(node - count) : winners[node];
  };
  for (std::size_t node = count - 1; node > 0; --node) {
    Entry challenger = winner_of(2 * node);
    Entry held = winner_of(2 * node + 1);
    Play(challenger, held);
    winners[node] = challenger;
    nodes_[node] = held;
  }
  nodes_[0] = count > 1 ? winners[1] : entrant(0);
}

void NameTournament::Advance(std::string_view name, std::size_t difference) {
  names_[Winner()] = name;
  Replay({Winner(), CodeOf(name, difference)});
}

void NameTournament::End() { Replay({Winner(), kEnded}); }

NameTournament::Even NameTournament::PlayEven(Entry challenger, Entry held) const {
  // Two names at their ends, or both equal to the name they are coded
  // against, are equal: the list numbered first wins, and the loser's code
  // against the winner is the same.
  if (challenger.code == kEnded || challenger.code == kEqual) {
    return {held.list < challenger.list, challenger.code};
  }
  // The two differ from that name at one place by the same bytes: they are
  // equal up to the end of the window, or to the end of both names where
  // the window holds it.
  const std::string_view a = names_[challenger.list];
  const std::string_view b = names_[held.list];
  const std::size_t place = static_cast<std::size_t>(challenger.code >> kWindowBits) - 1;
  const std::size_t from = std::min({place + kWindow, a.size(), b.size()});
  const std::size_t difference = FirstDifference(a, b, from);
  const int order = OrderAt(a, b, difference);
  const bool held_wins = order > 0 || (order == 0 && held.list < challenger.list);
  return {held_wins, CodeOf(held_wins ? a : b, difference)};
}

void NameTournament::Replay(Entry winner) {
  // The winner stays in registers, each held loser is read and written once.
  Entry* const nodes = nodes_.data();
  for (std::size_t node = (names_.size() + winner.list) / 2; node > 0; node /= 2) {
    Entry held = nodes[node];
    Play(winner, held);
    nodes[node] = held;
  }
  nodes[0] = winner;
}

}  // namespace multisum::merge
