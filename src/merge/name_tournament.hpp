// The current names of the lists of a merge, played off in a tournament: a
// tree that holds at each node the list that lost the match played there,
// so that when the winning list moves on, only the matches on its way to
// the root are played again, one per level: about log2 of the count of
// lists per line, where a heap compares up to twice as often.
//
// Most matches are decided without reading a name. Each list in the tree
// carries a code of how its name differs from the name of the list that
// beat it: the place where the two first differ, and its next few bytes
// from there. On the winner's way up every list it meets was beaten by the
// winner's name before it, so the codes compare names against one and the
// same name: the later place of difference comes first, and at one place
// the smaller bytes. Names are read only where two codes are equal, and
// then past what the codes hold. The names of one tree share long leading
// parts (a directory, a numbering), which are then never read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace multisum::merge {

// How NAME stands to BASE: its order (below, equal to or above 0, by
// unsigned bytes, a prefix first) and the first place where the two
// differ (the shorter length when one begins the other).
struct Standing {
  int order = 0;
  std::size_t difference = 0;
};
Standing StandingOf(std::string_view name, std::string_view base);

class NameTournament {
 public:
  // Names are shorter than this, and hold no NUL byte, as file names do.
  static constexpr std::size_t kLongestName = (std::size_t{1} << 24) - 2;

  // Plays every match among lists numbered from 0, each at the first name
  // FIRST_NAMES gives it or, where there is none, at its end. Every name
  // is the caller's and stays readable until its list moves on.
  void Start(std::span<const std::optional<std::string_view>> first_names);

  // The list whose name comes first: among equal names the list numbered
  // first, and a list at its end only when every list is.
  std::size_t Winner() const { return nodes_[0].list; }
  bool WinnerEnded() const { return nodes_[0].code == kEnded; }
  // Whether, after a move, the winner's name equals the name that the list
  // which moved on stood at.
  bool WinnerRepeats() const { return nodes_[0].code == kEqual; }

  // Moves the winner on to NAME, which stands above or equal to its name
  // before, first differing from it at DIFFERENCE (see StandingOf).
  void Advance(std::string_view name, std::size_t difference);
  // Moves the winner on to the end of its list.
  void End();

 private:
  // A name's difference from the name it is coded against, as one number:
  // the larger, the sooner the name comes. Equal names have kEqual, a list
  // at its end kEnded. Every other code holds in its top kPlaceBits the
  // place of the difference plus one, below it the complement of the
  // kWindow bytes of the name from there, the first byte highest, where a
  // name that ends gives zeros, below every byte a name can hold.
  using Code = std::uint64_t;
  static constexpr Code kEnded = 0;
  static constexpr Code kEqual = UINT64_MAX;
  static constexpr std::size_t kWindow = 5;
  static constexpr int kWindowBits = 8 * kWindow;
  static constexpr Code kWindowMask = (Code{1} << kWindowBits) - 1;

  struct Entry {
    std::size_t list = 0;
    Code code = kEnded;
  };

  // The code of NAME against a name it first differs from at DIFFERENCE.
  static Code CodeOf(std::string_view name, std::size_t difference);
  // Plays the match between CHALLENGER and HELD, coded against one name:
  // afterwards CHALLENGER holds the winner and HELD the loser, coded
  // against the winner. Mostly the codes decide it at once.
  void Play(Entry& challenger, Entry& held) const;
  // The match of two equal codes, which needs the names read: whether HELD
  // wins, and the loser's code against the winner.
  struct Even {
    bool held_wins;
    Code loser_code;
  };
  Even PlayEven(Entry challenger, Entry held) const;
  // The code of LOSER, which differs from the name it was coded against at
  // the same place and by the same byte as the WINNER's code, but by other
  // bytes after it in the window, against the winner.
  Code RecodedAgainst(Entry loser, Code winner) const;
  // Plays again the matches on the way of the winner, now coded WINNER.
  void Replay(Entry winner);

  std::vector<std::string_view> names_;  // of each list
  // nodes_[0]: the winner; nodes_[n] for n from 1: the loser of node n,
  // whose match is between the winners of nodes 2n and 2n + 1, where list
  // i enters as node count + i.
  std::vector<Entry> nodes_;
};

}  // namespace multisum::merge
