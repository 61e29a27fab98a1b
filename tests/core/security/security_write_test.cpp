// New security: the Encrypt dictionary, the file identifier and encrypted
// objects, checked by writing whole files that qpdf and the engine read back.
#include <malloc.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>

// Reaches an internal header: the ciphers are checked against published vectors.
#include "engine/core/security/aes_detail.h"
#include "engine/core/security/document_security.h"
#include "engine/core/security/object_crypt.h"
// Reaches an internal header: the written Encrypt dictionary is checked entry by entry.
#include "engine/core/security/security_dict_detail.h"
#include "engine/core/security/security_handler_detail.h"
#include "engine/core/filters/stream_decode.h"
#include "support/document_fixture.h"
#include "support/object_dump.h"
#include "support/pdf_builder.h"
#include "support/real_files.h"
#include "support/security_oracle.h"

namespace tavex {
namespace {

using test::RaisedBy;

constexpr char kMetadata[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">plain metadata</x:xmpmeta>";

std::string Hex(const uint8_t* bytes, uint32_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

// Counts up from 0 so that vectors and identifiers repeat from run to run.
void CountingBytes(EngineContext*, uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(i);
}

// Writes every object as a classic file: each one encrypted with its own
// number except the Encrypt dictionary and those listed as plain; returns
// the path of the file in folder.
std::string WriteEncrypted(EngineDocument* document, CosObject* encrypt, const std::string& folder,
                           const std::set<uint32_t>& plain = {}) {
  test::PdfBuild build;
  build.header = "%PDF-1." + std::to_string(document->minorVersion) + "\n%\xe2\xe3\xcf\xd3\n";
  for (uint32_t n = 1; n < document->xrefCount; ++n) {
    CosObject* object = CosLoadIndirect(document, n);
    if (object == CosGetNull(document)) continue;
    CosObject* copy = CosCopy(document, object);
    if (object != encrypt && plain.count(n) == 0) {
      SecurityCryptObject(document, copy, n, object->generation, kCryptEncrypt);
    }
    build.objects.push_back({static_cast<int>(n), test::WrittenText(copy)});
    CosFree(copy);
  }
  const CosObject* id = document->security.fileId;
  const std::string idHex = Hex(id->string.data, id->string.length);
  build.root = static_cast<int>(document->root->number);
  build.trailerExtra = "/Info " + std::to_string(document->info->number) + " 0 R /Encrypt " +
                       std::to_string(encrypt->number) + " 0 R /ID [<" + idHex + "> <" + idHex +
                       ">]";
  return test::WriteFixture(folder, "written.pdf", test::BuildPdf(build));
}

class SecurityWriteTest : public test::DocumentTest {
 protected:
  CosObject* NewStream(const std::string& data) {
    CosObject* stream = CosNewStream(document, 1, 4);
    StreamWrite(CosStreamGetData(stream), data.data(), static_cast<uint32_t>(data.size()));
    Put(stream, "Length", CosNewInteger(document, 0, static_cast<int32_t>(data.size())));
    return stream;
  }
  void Put(CosObject* dict, const char* key, CosObject* value) {
    CosDictPut(dict, Name(key), value);
  }
  CosObject* NameObject(const char* name) { return CosNewName(document, 0, Name(name)); }
  CosObject* Text(const std::string& text) {
    return CosNewString(document, 0, text.data(), static_cast<uint32_t>(text.size()));
  }

  // DocNew's catalog, pages and Info, with one page and its content, an XMP
  // Metadata stream, a stream whose dictionary holds a string, and a Title.
  void FillDocument() {
    CosObject* pages = CosDictGet(document->root, Name("Pages"));
    CosObject* page = CosNewDict(document, 1, 4);
    Put(page, "Type", NameObject("Page"));
    Put(page, "Parent", pages);
    CosObject* box = CosNewArray(document, 0, 4);
    for (int32_t value : {0, 0, 200, 200}) CosArrayAppend(box, CosNewInteger(document, 0, value));
    Put(page, "MediaBox", box);
    Put(page, "Contents", NewStream("0 0 1 rg 10 10 50 50 re f"));
    CosArrayAppend(CosDictGet(pages, Name("Kids")), page);
    Put(pages, "Count", CosNewInteger(document, 0, 1));
    CosObject* metadata = NewStream(kMetadata);
    Put(metadata, "Type", NameObject("Metadata"));
    Put(metadata, "Subtype", NameObject("XML"));
    Put(document->root, "Metadata", metadata);
    CosObject* extra = NewStream("extra data");
    Put(extra, "Note", Text("a string in a stream dictionary"));
    Put(document->root, "Extra", extra);
    Put(document->info, "Title", Text("Secret title 42"));
  }

  test::ScratchDir scratch;
};

// Each encryption mode, written by the engine, is read by qpdf with the
// parameters it was given, passes qpdf's check, and reads back equal in
// qpdf and in the engine.
TEST_F(SecurityWriteTest, NewSecurityIsReadBackByQpdf) {
  const struct {
    int32_t mode;
    uint8_t encryptMetadata;
    int32_t permissions;
    const char* user;
    const char* owner;
    const char* expected;  // qpdf's view, before the key
    int32_t minorVersion;
  } cases[] = {
      {0, 1, 1 | 2, "user", "owner", "R=2 V=1 P=-52 bits=40 strings=RC4 streams=RC4", 3},
      {1, 1, 1 | 128, "user", "owner", "R=3 V=2 P=-1852 bits=128 strings=RC4 streams=RC4", 4},
      // Without an owner password O comes from the user password, which
      // then opens as the owner.
      {1, 0, 255, "user", "", "R=4 V=4 P=-4 bits=128 strings=RC4 streams=RC4", 5},
      {2, 1, 4, "", "owner", "R=4 V=4 P=-3888 bits=128 strings=AESv2 streams=AESv2", 6},
      {2, 0, 0, "user", "owner", "R=4 V=4 P=-3904 bits=128 strings=AESv2 streams=AESv2", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    DocFree(document);
    document = DocNew(context);
    FillDocument();
    DocSetSecurity(document, c.permissions, c.mode, c.user, c.owner);
    DocSetEncryptMetadata(document, c.encryptMetadata);
    document->keyMode = c.mode;  // AES is a save option of its own
    SecuritySetupForSave(document, &document->security);
    CosObject* encrypt = SecurityWriteEncryptDict(document, &document->security);
    EXPECT_EQ(document->minorVersion, c.minorVersion);
    const SecurityKeys& keys = document->security.keys;
    if (keys.R >= 3) {
      EXPECT_EQ(std::string(keys.U + 16, keys.U + 32), std::string(16, ' '));
    }
    const std::string path = WriteEncrypted(document, encrypt, scratch.path());

    EXPECT_EQ(test::QpdfEncryption(path, c.user),
              std::string(c.expected) + " key=" + test::FileKeyHex(document));
    int status = 0;
    const std::string check =
        test::RunCommand("qpdf --check '--password=" + std::string(c.user) + "' " + path + " 2>&1",
                         &status);
    EXPECT_EQ(status, 0) << check;
    const std::string qpdf = "qpdf '--password=" + std::string(c.user) + "' " + path;
    EXPECT_NE(test::RunCommand(qpdf + " --show-object=3").find("/Title (Secret title 42)"),
              std::string::npos);
    EXPECT_EQ(test::RunCommand(qpdf + " --show-object=5 --filtered-stream-data"),
              "0 0 1 rg 10 10 50 50 re f");
    const bool plainMetadata = keys.R == 4 && !c.encryptMetadata;
    EXPECT_EQ(test::ReadFileBytes(path).find("plain metadata") != std::string::npos,
              plainMetadata);

    EngineDocument* reread = DocOpenFile(context, path.c_str());
    EXPECT_EQ(DocCheckPassword(reread, c.user), *c.owner ? 1 : 2);
    EXPECT_EQ(test::CompareWithQpdf(reread, path, c.user), "");
    DocFree(reread);
  }
}

// A stream whose Crypt step names Identity is stored plain under AES
// security and still decodes; AES data with malformed padding keep all
// their bytes in the engine as in qpdf.
TEST_F(SecurityWriteTest, IdentityStreamsAndOddPaddingAgreeWithQpdf) {
  document->keyMode = kEncryptAes128;
  SecuritySetupForSave(document, &document->security);
  CosObject* encrypt = SecurityWriteEncryptDict(document, &document->security);

  const std::string text = "identity data";
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string deflated(size, '\0');
  compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
           reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
  deflated.resize(size);
  CosObject* identity = NewStream(deflated);
  CosObject* filters = CosNewArray(document, 0, 2);
  CosArrayAppend(filters, NameObject("Crypt"));
  CosArrayAppend(filters, NameObject("FlateDecode"));
  Put(identity, "Filter", filters);
  CosObject* params = CosNewArray(document, 0, 2);
  CosObject* name = CosNewDict(document, 0, 1);
  Put(name, "Name", NameObject("Identity"));
  CosArrayAppend(params, name);
  CosArrayAppend(params, CosGetNull(document));
  Put(identity, "DecodeParms", params);
  Put(document->root, "Identity", identity);

  // One block whose last bytes, 02 03, are no valid padding.
  uint8_t odd[32];
  CountingBytes(context, odd, 16);
  std::memcpy(odd + 16, "ABCDEFGHIJKLMN\x02\x03", 16);
  CosObject* oddString = CosNewString(document, 1, odd, 32);
  uint8_t key[16];
  SecurityObjectKey(&document->security.keys, oddString->number, 0, true, key);
  AesKey schedule;
  AesSetKey(context, &schedule, key, 128);
  uint8_t chain[16];
  std::memcpy(chain, odd, 16);
  AesCbcEncrypt(context, &schedule, chain, odd + 16, oddString->string.data + 16, 16);
  Put(document->info, "Odd", oddString);

  const std::string path = WriteEncrypted(document, encrypt, scratch.path(), {identity->number, oddString->number});
  EngineDocument* reread = DocOpenFile(context, path.c_str());
  ASSERT_EQ(DocCheckPassword(reread, ""), 2);
  EXPECT_EQ(test::CompareWithQpdf(reread, path), "");
  CosObject* stream = CosDictGet(reread->root, AtomFromString(context, "Identity"));
  EngineStream* decoded = CosStreamDecode(context, stream);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(StreamGetBuffer(decoded)), StreamGetSize(decoded)),
            text);
  StreamClose(decoded);
  CosObject* read = CosDictGet(reread->info, AtomFromString(context, "Odd"));
  EXPECT_EQ(CosStringGetLength(read), 16u);
  DocFree(reread);
}

// A loaded file saved with its security kept: the Encrypt dictionary carries
// the loaded crypt filters and the version stays; every object written again
// with the loaded handler reads back as qpdf reads the original.
TEST_F(SecurityWriteTest, KeptSecurityWritesTheLoadedHandler) {
  const std::string sample = 
      test::WriteFixture(scratch.path(), "sample.pdf", test::SampleDocument());
  const struct {
    const char* options;
    int32_t minorVersion;  // of the rewritten file
  } cases[] = {
      {"40", 5},  // object streams need 1.5 already
      {"128 --force-V4 --cleartext-metadata", 5},
      {"128 --use-aes=y", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string original = scratch.File("original.pdf");
    test::RunCommand(std::string("qpdf --allow-weak-crypto --object-streams=generate --encrypt "
                                 "user owner ") +
                     c.options + " -- " + sample + " " + original);
    EngineDocument* loaded = DocOpenFile(context, original.c_str());
    ASSERT_EQ(DocCheckPassword(loaded, "owner"), 2);
    const int32_t minor = loaded->minorVersion;
    CosObject* encrypt = SecurityWriteEncryptDict(loaded, &loaded->security);
    const std::string text = test::WrittenText(encrypt);
    if (loaded->security.keys.R == 4) {
      EXPECT_EQ(loaded->minorVersion, minor);
      EXPECT_NE(text.find("/StmF/StdCF"), std::string::npos) << text;
      EXPECT_NE(text.find(loaded->security.stmfMethod == kCryptAesV2 ? "/AESV2" : "/V2"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(loaded->minorVersion, c.minorVersion);
    const std::string path = WriteEncrypted(loaded, encrypt, scratch.path());
    EngineDocument* reread = DocOpenFile(context, path.c_str());
    EXPECT_EQ(DocCheckPassword(reread, "user"), 1);
    EXPECT_EQ(test::CompareWithQpdf(reread, path, "user"), "");
    EXPECT_EQ(test::CompareWithQpdf(reread, original, "user"), "");
    DocFree(reread);
    DocFree(loaded);
  }
}

// AES form: the vector, the data and 1 to 16 bytes of padding; the vector
// comes from the handler's random source.
TEST_F(SecurityWriteTest, AesStringsGrowByVectorAndPadding) {
  document->keyMode = kEncryptAes128;
  SecuritySetupForSave(document, &document->security);
  const struct {
    uint32_t plain;
    uint32_t encrypted;
  } cases[] = {{0, 32}, {5, 32}, {15, 32}, {16, 48}, {17, 48}};
  for (const auto& c : cases) {
    const std::string text(c.plain, 'x');
    auto encrypted = [&](RandomBytesFunction random) {
      document->security.random = random;
      CosObject* string = Text(text);
      SecurityCryptObject(document, string, 7, 0, kCryptEncrypt);
      std::string bytes(reinterpret_cast<char*>(string->string.data), string->string.length);
      SecurityCryptObject(document, string, 7, 0, kCryptDecrypt);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(string->string.data), string->string.length),
                text);
      CosFree(string);
      return bytes;
    };
    const std::string counted = encrypted(CountingBytes);
    EXPECT_EQ(counted.size(), c.encrypted);
    EXPECT_EQ(counted.substr(0, 16), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b"
                                                 "\x0c\x0d\x0e\x0f",
                                                 16));
    EXPECT_EQ(encrypted(CountingBytes), counted);
    EXPECT_NE(encrypted(nullptr), encrypted(nullptr));
  }
}

// New AES security drops a stream's Crypt step with its parameters and
// encrypts the data whatever that step named.
TEST_F(SecurityWriteTest, NewSecurityDropsCryptSteps) {
  document->keyMode = kEncryptAes128;
  SecuritySetupForSave(document, &document->security);
  auto identity = [&] {
    CosObject* params = CosNewDict(document, 0, 1);
    Put(params, "Name", NameObject("Identity"));
    return params;
  };
  CosObject* stream = NewStream("0123456789");
  Put(stream, "Filter", NameObject("Crypt"));
  Put(stream, "DecodeParms", identity());
  SecurityCryptObject(document, stream, stream->number, 0, kCryptEncrypt);
  EXPECT_EQ(test::WrittenText(CosStreamGetDict(stream)), "<</Length 32>>");

  CosObject* filters = CosNewArray(document, 0, 2);
  CosArrayAppend(filters, NameObject("FlateDecode"));
  CosArrayAppend(filters, NameObject("Crypt"));
  CosObject* params = CosNewArray(document, 0, 2);
  CosArrayAppend(params, CosGetNull(document));
  CosArrayAppend(params, identity());
  stream = NewStream("0123456789");
  Put(stream, "Filter", filters);
  Put(stream, "DecodeParms", params);
  SecurityCryptObject(document, stream, stream->number, 0, kCryptEncrypt);
  EXPECT_EQ(test::WrittenText(CosStreamGetDict(stream)),
            "<</Length 32/Filter[ /FlateDecode]/DecodeParms[ null]>>");
}

TEST_F(SecurityWriteTest, FileIdentifiersDifferWithinOneSecond) {
  CosObject* first = MakeFileId(document, kEngineBanner);
  CosObject* second = MakeFileId(document, kEngineBanner);
  EXPECT_EQ(CosStringGetLength(first), 16u);
  EXPECT_EQ(CosStringIsHex(first), 0);
  EXPECT_NE(test::WrittenText(first), test::WrittenText(second));
  EXPECT_EQ(std::strlen(kEngineBanner), 35u);

  SecuritySetParameters(document, &document->security, 2, 3, 16, first);
  const SecurityKeys& keys = document->security.keys;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keys.fileId), keys.fileIdLength),
            std::string(reinterpret_cast<const char*>(first->string.data), 16));
  EXPECT_NE(document->security.fileId, first);  // a copy
  EXPECT_EQ(keys.V * 100 + keys.R * 10, 230);
  EXPECT_EQ(keys.keyLength, 16);
  CosFree(first);
  CosFree(second);
}

TEST_F(SecurityWriteTest, SecurityOptions) {
  DocSetSecurity(document, 3, 5, "first", "first owner");
  DocSetSecurity(document, 1, 5, "second", nullptr);
  EXPECT_EQ(document->keyMode, 1);
  EXPECT_STREQ(document->userPassword, "second");
  EXPECT_EQ(document->ownerPassword, nullptr);
  EXPECT_EQ(document->newSecurity, 1);
  EXPECT_EQ(document->keepSecurity, 0);
  EXPECT_EQ(document->permissions, 1);
  DocSetEncryptMetadata(document, 7);
  EXPECT_EQ(document->encryptMetadata, 1);
  DocSetEncryptMetadata(document, 0);
  EXPECT_EQ(document->encryptMetadata, 0);
  DocRemoveSecurity(document);
  EXPECT_EQ(document->newSecurity + document->keepSecurity, 0);
}

// Every block the engine frees is searched for the password.
bool passwordFreed = false;
void FreeWatchingPasswords(void* pointer) {
  if (pointer && memmem(pointer, malloc_usable_size(pointer), "secretpw", 8)) {
    passwordFreed = true;
  }
  free(pointer);
}

TEST(SecurityWipeTest, PasswordsAreWipedBeforeTheirMemoryIsFreed) {
  EngineContext* context = CreateEngineContextEx(nullptr, nullptr, FreeWatchingPasswords,
                                                 nullptr, nullptr);
  EngineDocument* document = DocNew(context);
  DocSetSecurity(document, 0, 1, "secretpw user", "secretpw owner");
  DocSetSecurity(document, 0, 1, "secretpw again", "secretpw");
  SecuritySetupForSave(document, &document->security);
  DocFree(document);
  DestroyEngineContext(context);
  EXPECT_FALSE(passwordFreed);
}

}  // namespace
}  // namespace tavex
