// A set of modes: those in which an option means something.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "run/mode.hpp"

namespace multisum::cli {

using run::Mode;

// Holds one bit for each mode in a 32-bit word, so sets can be built in constant expressions and a
// lookup is a single AND.
class ModeSet {
 public:
  constexpr ModeSet() = default;
  constexpr ModeSet(std::initializer_list<Mode> modes) {
    for (Mode mode : modes) bits_ |= Bit(mode);
  }

  constexpr bool Contains(Mode mode) const { return (bits_ & Bit(mode)) != 0; }

  constexpr ModeSet operator|(ModeSet other) const { return FromBits(bits_ | other.bits_); }
  // Gives a new set; taking out a mode that is not there changes nothing.
  constexpr ModeSet Without(Mode mode) const { return FromBits(bits_ & ~Bit(mode)); }

 private:
  static constexpr std::uint32_t Bit(Mode mode) {
    // The enumerator's value is the shift and must stay below 32: value 3 gives 8.
    return std::uint32_t{1} << static_cast<unsigned>(mode);
  }

  static constexpr ModeSet FromBits(std::uint32_t bits) {
    ModeSet set;
    set.bits_ = bits;
    return set;
  }

  std::uint32_t bits_ = 0;
};

}  // namespace multisum::cli
