// Signing: with --sign KEYFILE.p12 --password P the sample is signed when it
// is saved, as PKCS#7 ("adbe.pkcs7.sha1") or with --raw as a bare RSA
// signature ("adbe.x509.rsa_sha1"). Adds no page of its own.
#include "bench/engine_sample/sample.h"
#include "engine/forms/signing/doc_sign.h"

namespace {

using tavex::EngineDocument;

void ArmSigning(EngineDocument* document, const sample::SampleOptions& options) {
  const auto keyFile = options.find("sign");
  if (keyFile == options.end()) return;
  const auto password = options.find("password");
  const std::string secret = password == options.end() ? "" : password->second.back();
  const uint8_t pkcs7 = options.count("raw") ? 0 : 1;
  tavex::DocSignWithPfxFile(document, keyFile->second.back().c_str(), "Signature1",
                            "Engine sample", pkcs7, secret.c_str());
}

const sample::SamplePageRegistration kRegistration(
    {1000, "signature", {"sign", "password"}, {"raw"}, &ArmSigning});

}  // namespace
