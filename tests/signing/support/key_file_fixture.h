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
// MAC, with the CA), "nomaciter", "nomac", "plain" (no encryption),
// "modern" (PBES2, refused), "manyiter" (too many iterations). Password
// "secret" for all.
const KeyFiles& SharedKeyFiles();

}  // namespace tavex::test
