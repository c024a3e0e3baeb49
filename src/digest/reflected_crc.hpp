// Reflected CRCs of up to 64 bits computed eight bytes at a time through
// eight tables (slicing by eight), for the CRCs that no library offers and
// for processors without an instruction for them. A reflected CRC takes the
// bits of each byte from the lowest up, so the register shifts right and
// the polynomial is written with its bits reversed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace multisum::digest {

template <typename Word, Word kReversedPolynomial>
class ReflectedCrc {
 public:
  // REGISTER after BYTES: the register as it stands between the initial
  // value and the final xor, which the caller applies.
  static Word Update(Word crc, const unsigned char* bytes, std::size_t size) {
    while (size >= 8) {
      std::uint64_t word = 0;
      for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
      word ^= crc;
      crc = 0;
      for (int i = 0; i < 8; ++i) crc ^= kTables[7 - i][(word >> (8 * i)) & 0xff];
      bytes += 8;
      size -= 8;
    }
    for (; size > 0; --size) crc = (crc >> 8) ^ kTables[0][(crc ^ *bytes++) & 0xff];
    return crc;
  }

 private:
  using Tables = std::array<std::array<Word, 256>, 8>;

  // Table 0 gives the register's change for one byte; table K for a byte
  // followed by K zero bytes.
  static constexpr Tables MakeTables() {
    Tables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      Word crc = byte;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) != 0 ? (crc >> 1) ^ kReversedPolynomial : crc >> 1;
      }
      tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        const Word previous = tables[k - 1][byte];
        tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xff];
      }
    }
    return tables;
  }

  static constexpr Tables kTables = MakeTables();
};

// The state of a CRC engine: the register, from the initial value of all
// ones; the digest is the register inverted, most significant byte first,
// as object stores give it.
template <typename Word>
struct CrcState {
  Word crc = ~Word{0};

  void Store(unsigned char* digest) const {
    Word value = static_cast<Word>(~crc);
    for (int i = static_cast<int>(sizeof(Word)) - 1; i >= 0; --i) {
      digest[i] = static_cast<unsigned char>(value);
      value = static_cast<Word>(value >> 8);
    }
  }
};

}  // namespace multisum::digest
