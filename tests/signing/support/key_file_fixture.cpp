#include "signing/support/key_file_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

void Run(const std::string& command) {
  int status = 0;
  RunCommand(command + " 2>/dev/null", &status);
  if (status != 0) ADD_FAILURE() << "failed: " << command;
}

// The offset of the content of the DER element at offset and its length.
size_t Content(const std::string& der, size_t offset, size_t* length) {
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(der.at(at)); };
  size_t first = byte(offset + 1);
  size_t start = offset + 2;
  if (first & 0x80) {
    const size_t count = first & 0x7F;
    first = 0;
    for (size_t n = 0; n < count; ++n) first = (first << 8) | byte(start + n);
    start += count;
  }
  *length = first;
  return start;
}

// PKCS#1 DER with the last byte of one INTEGER changed (its length and the
// others kept).
std::string DamagedKey(std::string der, int position) {
  size_t length = 0;
  size_t offset = Content(der, 0, &length);
  for (int n = 0; n < position; ++n) offset = Content(der, offset, &length) + length;
  offset = Content(der, offset, &length);
  der.at(offset + length - 1) = static_cast<char>(der.at(offset + length - 1) ^ 0x02);
  return der;
}

}  // namespace

const KeyFiles& SharedKeyFiles() {
  static std::unique_ptr<ScratchDir> scratch;
  static KeyFiles files;
  if (scratch) return files;
  scratch = std::make_unique<ScratchDir>();
  files.folder = scratch->path();
  files.keyPem = scratch->File("key.pem");
  files.keyDer = scratch->File("key.der");
  files.certPem = scratch->File("cert.pem");
  files.certDer = scratch->File("cert.der");
  files.caPem = scratch->File("ca.pem");
  Run("openssl req -x509 -newkey rsa:1024 -nodes -days 3 -subj '/C=DE/O=Vantrel/CN=Stamp Signer' -keyout " +
      files.keyPem + " -out " + files.certPem);
  Run("openssl req -x509 -newkey rsa:1024 -nodes -days 3 -subj '/CN=Stamp CA' -keyout " +
      scratch->File("ca_key.pem") + " -out " + files.caPem);
  Run("openssl rsa -in " + files.keyPem + " -traditional -outform DER -out " + files.keyDer);
  Run("openssl x509 -in " + files.certPem + " -outform DER -out " + files.certDer);
  const std::string common = "openssl pkcs12 -export -inkey " + files.keyPem + " -in " +
                             files.certPem + " -passout pass:secret ";
  const std::string legacy = "-legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-RC2-40 -macalg sha1 ";
  Run(common + legacy + "-certfile " + files.caPem + " -out " + files.P12("legacy"));
  Run(common + legacy + "-nomaciter -out " + files.P12("nomaciter"));
  Run(common + legacy + "-nomac -out " + files.P12("nomac"));
  Run(common + "-legacy -keypbe NONE -certpbe NONE -macalg sha1 -out " + files.P12("plain"));
  Run(common + "-out " + files.P12("modern"));
  Run(common + legacy + "-nomaciter -iter 1000001 -out " + files.P12("manyiter"));
  Run(common + "-legacy -keypbe PBE-SHA1-3DES -certpbe NONE -nomac -out " + files.P12("nomac-key"));
  const std::string plainNoMac = "-legacy -keypbe NONE -certpbe NONE -nomac ";
  Run(common + plainNoMac + "-out " + files.P12("nomac-plain"));

  // openssl writes keys whose parts disagree, as long as n and e are the
  // certificate's.
  for (const KeyPart& part : kDamagedKeyParts) {
    const std::string name = std::string("damaged-") + part.name;
    const std::string der = scratch->File(name + ".der");
    const std::string pem = scratch->File(name + ".pem");
    WriteFileBytes(der, DamagedKey(ReadFileBytes(files.keyDer), part.position));
    Run("openssl rsa -inform DER -in " + der + " -out " + pem);
    Run("openssl pkcs12 -export -inkey " + pem + " -in " + files.certPem + " -passout pass:secret " +
        legacy + "-out " + files.P12(name));
  }

  // openssl exports no key with a certificate of another; the one in a
  // file without MAC or encryption is replaced instead, by the signer's
  // certificate re-signed for another key (same serial, subject and size).
  const std::string otherKey = scratch->File("other_key.pem");
  const std::string otherCert = scratch->File("other_cert.der");
  Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + otherKey);
  Run("openssl x509 -in " + files.certPem + " -signkey " + otherKey + " -days 3 -outform DER -out " +
      otherCert);
  Run(common + plainNoMac + "-out " + files.P12("mismatched"));
  std::string file = ReadFileBytes(files.P12("mismatched"));
  const std::string own = ReadFileBytes(files.certDer);
  const std::string other = ReadFileBytes(otherCert);
  const size_t at = file.find(own);
  if (at == std::string::npos || other.size() != own.size() || other == own) {
    ADD_FAILURE() << "cannot make the mismatched key file";
  } else {
    WriteFileBytes(files.P12("mismatched"), file.replace(at, own.size(), other));
  }
  return files;
}

}  // namespace tavex::test
