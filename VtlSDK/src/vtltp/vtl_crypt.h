// Ciphers of the transport session: AES-ECB with PKCS#7 padding for trunk bodies, RSA PKCS#1 v1.5 with a
// public-key blob for the credentials and the session key, and the Base64 codec that carries RSA cipher
// text in text fields. Every call builds and frees its own contexts, so threads encrypt at once.
#pragma once

// (crypt type, key, key length, input, input length, output, output capacity) -> output length or -1.
typedef int (*vtl_crypt_fn)(int type, const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                            unsigned char* out, int outCap);

enum : int { VTL_CRYPT_AES = 1, VTL_CRYPT_RSA = 2 };

int vtl_crypt_encrypt(int type, const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int outCap);
int vtl_crypt_decrypt(int type, const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                      unsigned char* out, int outCap);

int vtl_crypt_aes_ecb_encrypt(const unsigned char* key, int keyLen, const unsigned char* in, int len,
                              unsigned char* out, int cap);
int vtl_crypt_aes_ecb_decrypt(const unsigned char* key, int keyLen, const unsigned char* in, int len,
                              unsigned char* out, int cap);
// Blob: u32 BE modulus length n, n modulus bytes, u32 BE exponent length e, e exponent bytes.
int vtl_crypt_rsa_pub_encrypt(const unsigned char* blob, int blobLen, const unsigned char* in, int len,
                              unsigned char* out, int cap);

// Text length (a terminating zero follows) or -1.
int vtl_base64_encode(char* out, int cap, const unsigned char* in, int len);
// Decoded length or -1; a negative text length means "up to the terminating zero".
int vtl_base64_decode(unsigned char* out, int cap, const char* text, int textLen);
