// Key material made once per test program by OpenSSL 3: a 1024-bit RSA key
// with its self-signed certificate, a second certificate as a CA, and
// PKCS#12 files made from them with different protections.
#pragma once

#include <string>

#include "signing/support/der_test_support.h"

namespace tavex::test {

struct KeyFiles {
  std::string folder;
  std::string keyPem;     // the signer's private key (PKCS#8 PEM)
  std::string keyDer;     // the same as PKCS#1 RSAPrivateKey DER
  std::string certPem;    // the signer's certificate
  std::string certDer;
  std::string caPem;      // another certificate, without a key in the files
  std::string P12(const std::string& variant) const { return folder + "/" + variant + ".p12"; }
};

// The PKCS#12 variants: "legacy" (3DES keys, 40-bit RC2 certificates, SHA-1
// MAC, with the CA), "nomaciter", "nomac" (as legacy without a MAC),
// "nomac-key" (no MAC, only the key encrypted), "nomac-plain" (neither MAC
// nor encryption), "plain" (no encryption), "modern" (PBES2, refused),
// "manyiter" (too many iterations); "damaged-" and the name of a key part
// (as in kDamagedKeyParts), legacy files whose key has that part changed;
// "mismatched" (no MAC, no encryption), whose certificate is the signer's
// re-signed for another key. Password "secret" for all.
const KeyFiles& SharedKeyFiles();

// The parts of RSAPrivateKey a damaged variant exists for, with their
// position in its SEQUENCE.
struct KeyPart {
  const char* name;
  int position;
};
inline constexpr KeyPart kDamagedKeyParts[] = {
    {"d", 3}, {"p", 4}, {"q", 5}, {"dP", 6}, {"dQ", 7}, {"qInv", 8},
};

}  // namespace tavex::test
