#include "imagetools/format/block_cipher.h"

#include "imagetools/format/block_scheme.h"

// The block scheme of the enciphered range. A block of 8 bytes at ROM address p was made by
//   1. DES-encrypting it under key KeyIndexOf(p): row KeyIndexOf(p) of KeyMaterial, each byte i
//      XORed with KeyByteSalt(row, i) and given odd parity;
//   2. mixing the cipher text: byte i becomes rotl3(c[i] ^ MixPad(p, i)).
// Reading undoes the mixing, then DES-decrypts. The table is part of the image format: every
// template and every image made under it depends on these exact values, so they are fixed here
// and not a setting.

namespace qelo {
namespace {

// Built on first use, once per process, also when several threads read at once.
BlockKeySchedules& BlockKeys() {
    static BlockKeySchedules keys = [] {
        BlockKeySchedules k;
        ScheduleBlockKeys(k, &mbedtls_des_setkey_dec);
        return k;
    }();
    return keys;
}

}  // namespace

void BuildBlockKeys() {
    BlockKeys();
}

void DecryptImageBlock(uint8_t block[8], uint8_t out[8], int32_t position) {
    UnmixBlock(block, position);
    mbedtls_des_crypt_ecb(&BlockKeys()[KeyIndexOf(position)], block, out);
}

}  // namespace qelo
