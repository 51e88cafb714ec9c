#pragma once
// The Blowfish block cipher (64-bit blocks, 16 rounds, key of 1 to 56 bytes)
// in ECB mode with zero padding. Each 8-byte block is taken as two 32-bit
// halves read little-endian (bytes 0-3 the left half, 4-7 the right), which is
// how the project's password files have always been written; the published
// test vectors state their halves big-endian.
//
// This protects the password files against a casual look only: the keys are
// settings with built-in defaults, so anyone with the program can read them.
#include <cstdint>
#include <memory>

class BlowfishCipher {
 public:
  BlowfishCipher();
  ~BlowfishCipher();
  BlowfishCipher(const BlowfishCipher&) = delete;
  BlowfishCipher& operator=(const BlowfishCipher&) = delete;

  // The key schedule; a key of length 0 leaves the initial tables.
  void SetKey(const unsigned char* key, int length);

  // The length rounded up to a multiple of 8 (0 stays 0).
  static std::uint32_t GetPaddedLength(std::uint32_t length);

  // Encrypts n bytes completed with zero bytes to GetPaddedLength(n) into the
  // output, which must hold that many bytes; returns the padded length. Input
  // and output may be the same buffer (then it must have room for the padding).
  std::uint32_t Encode(const unsigned char* input, unsigned char* output, std::uint32_t length);
  // Decrypts 8 bytes at a time; a last short block is completed with zero
  // bytes first. The output must hold GetPaddedLength(n) bytes; in place is fine.
  void Decode(const unsigned char* input, unsigned char* output, std::uint32_t length);

  // One block through the 16 rounds, in place.
  void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

 private:
  std::uint32_t Round(std::uint32_t x) const;
  // Completes the bytes with zeros to whole blocks in the output and runs each block through.
  std::uint32_t ProcessBlocks(const unsigned char* input, unsigned char* output, std::uint32_t length,
                              bool encrypt) const;

  std::unique_ptr<std::uint32_t[]> p_;  // 18 subkeys
  std::unique_ptr<std::uint32_t[]> s_;  // four S-boxes of 256 entries, one after the other
};
