// Deciphering of the enciphered range: 8-byte blocks, each under single DES with one of 32 keys
// chosen by the block's ROM address, with a byte-mixing step on top. Nothing in the system
// enciphers; the inverse lives only in the test and build support code.
#pragma once

#include <cstdint>

namespace qelo {

// Builds the 32 key schedules once per process; the first deciphered block does it too, so a
// call is needed only to pay the cost up front.
void BuildBlockKeys();

// Deciphers the block read from ROM address position into out. block is used as scratch.
void DecryptImageBlock(uint8_t block[8], uint8_t out[8], int32_t position);

}  // namespace qelo
