#include "imagetools/format/block_cipher.h"

#include <mbedtls/des.h>

#include <array>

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

bool g_keysPending = true;  // set until the first read builds the keys
std::array<mbedtls_des_context, kBlockKeyCount> g_blockKeys;

}  // namespace

void BuildBlockKeys() {
    for (int row = 0; row < kBlockKeyCount; ++row) {
        uint8_t key[8];
        DeriveBlockKey(row, key);
        mbedtls_des_init(&g_blockKeys[row]);
        mbedtls_des_setkey_dec(&g_blockKeys[row], key);
    }
    g_keysPending = false;
}

void DecryptImageBlock(uint8_t block[8], uint8_t out[8], int32_t position) {
    if (g_keysPending) BuildBlockKeys();
    UnmixBlock(block, position);
    mbedtls_des_crypt_ecb(&g_blockKeys[KeyIndexOf(position)], block, out);
}

}  // namespace qelo
