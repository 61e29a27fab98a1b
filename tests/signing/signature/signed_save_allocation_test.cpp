// Every allocation of attaching a key pair and of the signed save may fail:
// the error is "Not Enough Memory", nothing leaks, and once every
// allocation succeeds the file is signed.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/signing/signature/signature.h"
#include "signing/support/key_file_fixture.h"
#include "support/counting_allocator.h"

namespace tavex {
namespace {

TEST(SignedSaveAllocationTest, EveryFailureIsCleanedUp) {
  EngineContext* keyContext = CreateEngineContext();
  CertKeyPair* pair = PfxLoadFile(keyContext, test::SharedKeyFiles().P12("legacy").c_str(), "secret");
  // The certificate caches its decoded key on first use; done here, with
  // the pair's own context.
  X509GetPublicKey(keyContext, pair->certificate);
  for (uint8_t pkcs7 : {1, 0}) {
    SCOPED_TRACE(pkcs7 ? "PKCS#7" : "raw");
    bool succeeded = false;
    for (uint64_t failAt = 1; !succeeded; ++failAt) {
      EngineContext* context = test::CreateCountingContext();
      EngineDocument* document = DocNew(context);
      DocSetLinearized(document, 0);
      DocAppendPage(document, 200, 200);
      uint8_t* bytes = nullptr;
      uint32_t size = 0;
      test::FailAllocation(failAt);
      const ErrorCode code = test::RaisedBy(context, [&] {
        SignatureRecord* record = DocNewSignature(document);
        record->pkcs7 = pkcs7;
        DocAttachSignature(document, pair);
        bytes = DocSaveToMemory(document, size);
      });
      test::FailAllocation(0);
      ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt << ": " << std::hex << code;
      succeeded = code == 0;
      if (succeeded) {
        EXPECT_NE(std::string(reinterpret_cast<char*>(bytes), size).find("/ByteRange"), std::string::npos);
      }
      EngineFree(context, bytes);
      DocFree(document);
      DestroyEngineContext(context);
      ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
    }
  }
  CertKeyFree(keyContext, pair);
  DestroyEngineContext(keyContext);
}

}  // namespace
}  // namespace tavex
