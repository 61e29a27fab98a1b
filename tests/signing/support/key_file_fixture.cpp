#include "signing/support/key_file_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/pdf_builder.h"

namespace tavex::test {
namespace {

void Run(const std::string& command) {
  int status = 0;
  RunCommand(command + " 2>/dev/null", &status);
  if (status != 0) ADD_FAILURE() << "failed: " << command;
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
  return files;
}

}  // namespace tavex::test
